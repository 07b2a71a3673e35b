// Filing one FAQ posting into its group's work directory, TMPPATH followed
// by the group name. The directory collects the FAQ files NAME.FAQ (the
// message bodies), CONTENTS.$$$ (one contents line per FAQ file), and with
// MAKE4DOS a DESCRIPT.ION, with MAKEDIZ a FILE_ID.DIZ; the packaging pass
// later turns it into one archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "common/short_string.h"
#include "intake/extract_list.h"

enum class FileFaqResult : std::uint8_t {
  Filed = 0,
  Ignored = 1,
  Unknown = 255,
};

/// The file name in a contents line is filled with blanks to this width.
inline constexpr std::size_t kContentsNameWidth = 12;

/// NAME.FAQ for an archive name: the mapped base name, upper-cased.
ShortString<12> FaqFileName(std::string_view archive_name);

/// What filing an article of `archive_name` does, decided before anything
/// is written: Unknown when no group line matched (or its group is empty),
/// Ignored for an "!" group, else Filed into `Group` as `FileName`.
struct FilingDecision {
  FileFaqResult Result = FileFaqResult::Unknown;
  ExtractMatch Match;        // the line that matched, if any
  ShortString<12> FileName;  // NAME.FAQ; empty unless Filed
};

/// Looks `archive_name` up in the extract list and names its FAQ file.
/// Reads only. Same fatal end as FindExtractGroup.
FilingDecision DecideFiling(std::string_view archive_name);

/// Files the message `message_file` (CurrentMessage.Path) whose headers
/// ReadMessageHeaders left in CurrentMessage, and sets CurrentMessage.Group
/// to the group it went into (empty unless Filed). Unknown: no line of the
/// extract list matched; nothing is written. Ignored: an "!" group matched.
/// A FAQ file already in the directory is replaced ("Replaced ..." at level
/// 2) and keeps the entries of the first one. With LOWSPACE the message
/// file is deleted once it was ignored or its body is in the FAQ file; a
/// body that could not be written keeps it ("LowSpace: Kept <path>, FAQ not
/// written." at level 1).
/// Ends the program when the work directory cannot be made (exit code 6),
/// the old FAQ file cannot be deleted (2), EXTRACT.LST cannot be read (2)
/// or the message cannot be opened for the copy (4).
FileFaqResult FileFaq(std::string_view message_file);
