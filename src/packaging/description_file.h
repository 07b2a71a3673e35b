// The 4DOS description file of an output directory (DESCRIPT.ION), kept
// true: one line per file, with the newest description.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

/// One file's line: its name and its description.
struct DescriptionEntry {
  std::string Name;
  std::string Description;
};

/// The name a description line is for: the text up to its first blank or
/// TAB, or between the quotes of a quoted name (4DOS quotes a name that
/// holds a blank).
std::string_view DescribedName(std::string_view line);

/// Gives each of `entries` its line `Name` + " " + `Description` in
/// `list_file`: the first line whose DescribedName is the entry's name
/// (compared without regard to case) is replaced, keeping its line end,
/// and later lines for the same name are dropped; a name without a line
/// gains one at the end (before a closing Ctrl-Z, which then goes as it
/// does when a line is appended). Lines the file did not have, and an
/// unended last line that one follows, end in LF when every line of the
/// file ends in LF alone; in CR LF otherwise (a new file, mixed line
/// ends). Every other byte stays as it was. A missing file is made. The
/// new file is written whole under a temporary name beside it, synced and
/// renamed over the old one, so that a crash at any point leaves the old
/// file or the new one, never part of either. The failure of the call that
/// kept it from being written, if any; the old file then stays as it was
/// and no temporary file is left.
platform::Failure SetDescriptions(platform::Host& host, std::string_view list_file,
                                  const std::vector<DescriptionEntry>& entries);
