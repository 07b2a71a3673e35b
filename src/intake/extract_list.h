// The extract list, EXTRACT.LST in the home directory: the operator's
// lines that say which FAQs are wanted and into which group each goes,
// which are ignored, and each group's description, output directory and
// TIC values. The list is not kept in memory: every look-up opens it and
// reads it from the top, stopping at the first line that matches.
//
// A line is empty, a comment ("#"), a settings line ("[KEY=value]") or a
// group line "GROUP PATTERN DESCRIPTION" (config/extract_list_syntax.h). A
// group beginning with "!" marks the FAQs it matches as ignored. A line
// that the checks refuse (extract_list_check.h) is used by no look-up.
#pragma once

#include <string>
#include <string_view>

#include "common/path_text.h"
#include "common/run_end.h"
#include "common/short_string.h"
#include "intake/read_buffer.h"
#include "run/run_context.h"

/// The description of a group that has no line.
inline constexpr std::string_view kNoDescription = "* No description given *";

/// The path of EXTRACT.LST in `home_dir` (which ends in the separator).
std::string ExtractListPath(std::string_view home_dir);

// Every look-up reads the list in the run's home directory, through
// `buffer` as the run's BUFFERIO says, and logs to the run's log when the
// list cannot be read.

/// The first group line whose pattern begins an archive name.
struct ExtractMatch {
  Text Group;        // the line's group word, upper-cased (may be empty)
  Text Description;  // the rest of the line after the pattern
  Text Line;         // the line as read, without a byte-order mark
  int LineNumber = 0;  // counted from 1; 0 when no line matched

  bool Matched() const { return LineNumber > 0; }
};

/// Finds the first group line whose pattern begins `archive_name` in the
/// way FindExtractGroup does; `*match` is left empty (not Matched) when
/// none does. Same end of the run as FindExtractGroup (`*match` then
/// empty).
[[nodiscard]] RunEndOrNone MatchExtractLine(RunContext& context, SharedReadBuffer& buffer,
                                            std::string_view archive_name, ExtractMatch* match);

/// The group of the first group line whose pattern begins `archive_name`
/// (case-blind; an empty pattern begins every non-empty name) into
/// `*group`, upper-cased, and that line's description into `*description`.
/// No match: `*group` is empty and `*description` is not to be used.
/// Settings lines play no part. Gives the end of the run (exit code 2,
/// with "Couldn't read EXTRACT.LST" logged at level 0) when the list cannot
/// be opened or read.
[[nodiscard]] RunEndOrNone FindExtractGroup(RunContext& context, SharedReadBuffer& buffer,
                                            std::string_view archive_name, Text* group,
                                            Text* description);

/// A group's description and where its archive goes and how it is
/// announced. The caller presets Path and the TIC values with its defaults.
struct ExtractEntry {
  Text Description;
  PathText Path;  // whole: a cut path would send the archive elsewhere
  ShortString<80> TickNode;
  ShortString<80> TickArea;
  ShortString<80> TickPw;
  // The first refused settings line before the group's first line (0 for
  // none): what it was meant to set for the group is not known.
  int RefusedSettingLine = 0;
};

/// Fills `*entry` for work directory `group`: the description of the
/// group's first line (whose group word counts with at most 10 characters),
/// else kNoDescription; and the preset values as changed by the settings
/// lines before that line (without one: by all settings lines); a refused
/// settings line changes nothing and is named in RefusedSettingLine. A
/// "PATH=" value beginning with "%" (and a separator right after it) is
/// relative to the path in force. Same end of the run as FindExtractGroup.
[[nodiscard]] RunEndOrNone ReadExtractEntry(RunContext& context, SharedReadBuffer& buffer,
                                            std::string_view group, ExtractEntry* entry);
