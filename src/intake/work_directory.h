// A group's work directory, TMPPATH followed by the group name, as filing
// meets it: made with its first description entries when missing, and
// known for the rest of the run as holding only upper-case names or not.
#pragma once

#include <string>
#include <string_view>

/// `directory`, the separator and `name`.
std::string InDirectory(const std::string& directory, std::string_view name);

/// True when an entry of any kind is at `path` (exact name, no pattern).
bool EntryExists(const std::string& path);

/// Makes `directory` when it does not exist, with the DESCRIPT.ION entries
/// of CONTENTS.LST and DESCRIPT.ION under MAKE4DOS, and writes FILE_ID.DIZ
/// from `description` under MAKEDIZ when it is missing (with its entry).
/// Ends the program (exit code 6, "Couldn't create TmpDir" at level 0)
/// when the directory cannot be made.
void PrepareWorkDirectory(const std::string& directory, std::string_view description);

/// True when `directory` is known to hold no name with a lower-case
/// letter, so that an upper-case name can be made as spelled without a
/// case-blind search (which reads the whole directory). Decided once per
/// run and directory: true for one made in this run, else from a listing.
/// The program writes only upper-case names into its work directories and,
/// as on DOS, is their only writer while it runs, so the answer holds.
bool HoldsOnlyUpperCaseNames(const std::string& directory);
