// The extract list, EXTRACT.LST in the home directory: the operator's
// lines that say which FAQs are wanted and into which group each goes,
// which are ignored, and each group's description, output directory and
// TIC values. Every look-up reads it from the top, stopping at the first
// line that matches: from the file when its status has changed since it
// was last read, else from the copy of it kept in the run's read buffer.
//
// The lines' syntax, a group's defaults and the settings lines that change
// them are the list's own (config/extract_list_syntax.h). A group beginning
// with "!" marks the FAQs it matches as ignored. A line that the checks
// refuse (extract_list_check.h) is used by no look-up.
#pragma once

#include <string>
#include <string_view>

#include "common/run_end.h"
#include "config/extract_list_syntax.h"
#include "intake/read_buffer.h"
#include "run/run_context.h"

// Every look-up reads the list in the run's home directory, through
// `buffer` as the run's BUFFERIO says, and logs to the run's log when the
// list cannot be read.

/// The first group line whose pattern begins an archive name.
struct ExtractMatch {
  Text Group;        // the line's group word, upper-cased (may be empty)
  Text Description;  // the rest of the line after the pattern
  Text Line;         // the line as read, without a byte-order mark
  int LineNumber = 0;  // counted from 1; 0 when no line matched
  // A refused group line whose pattern begins the name, before any line
  // that matched (0 for none): the FAQ waits until the line is mended.
  int RefusedLine = 0;

  bool Matched() const { return LineNumber > 0; }
};

/// Finds the first group line whose pattern begins `archive_name` in the
/// way FindExtractGroup does; `*match` is left empty (not Matched) when
/// none does. When the first such line is one the checks refuse (a group
/// word no directory can carry), it is no match: its number and text go
/// into RefusedLine and Line. Same end of the run as FindExtractGroup (`*match` then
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

/// Fills `*entry` for work directory `group`: the description of the
/// group's first line (whose group word counts with at most
/// kGroupWordMost characters), else kNoDescription; and the values preset
/// by the caller (GroupDefaults) as the settings lines before that line
/// change them (without one: all settings lines; ApplyListSetting). Same
/// end of the run as FindExtractGroup.
[[nodiscard]] RunEndOrNone ReadExtractEntry(RunContext& context, SharedReadBuffer& buffer,
                                            std::string_view group, ExtractEntry* entry);
