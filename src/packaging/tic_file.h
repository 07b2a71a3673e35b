// The TIC file that announces a group's archive to a file-distribution
// processor: OUTPUT/GROUP.TIC, keyword lines ended by CR LF.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/path_text.h"
#include "common/short_string.h"

/// The creator line, written as it stands.
inline constexpr std::string_view kTicCreatorLine = "Created By Corvanetics Talvorn 1.0";

/// What one TIC file announces.
struct TicValues {
  PathText Archive;         // the archive's name, or the group and ".???"
  bool Replaces = false;    // an older file of the base name was there
  Text Description;
  ShortString<8> Crc;       // empty: no "CRC " line
  ShortString<80> Node, Area, Password;
};

/// The values for `group`'s TIC file as the output directory holds it now:
/// the archive's name (FindPackedFile of the base, never the TIC file; the
/// group and ".???" when there is none) and the given texts. Replaces and
/// Crc are left to the caller.
TicValues TicValuesFor(std::string_view output_directory, std::string_view group,
                       std::string_view description, std::string_view node,
                       std::string_view area, std::string_view password);

/// The lines of the TIC file, in order and without their line ends.
std::vector<std::string> TicLines(const TicValues& tic);

/// The name the TIC file is written under before it is renamed into place:
/// "!" + group + ".$$$" in the output directory. A processor looks for
/// *.TIC, and no group's base name (a group never begins with "!") matches
/// it, so it is taken neither for a TIC file nor for an archive.
std::string TicTemporaryName(std::string_view output_directory, std::string_view group);

/// Writes `output_directory` + `group` + ".TIC", replacing an earlier one:
/// "Area ", "Origin " and "From " (the node), "File " with the archive's
/// name (TicValuesFor), "Replaces " with the same name when
/// OldArchiveFound, "Desc ", "CRC " with the archive's CRC-32 when it could
/// be read, the creator line, and "Pw " when `password` is not empty.
/// The file is written whole under TicTemporaryName and then renamed over
/// the TIC file, so that no processor ever reads part of one; nothing of it
/// is left when that fails. "Couldn't create TIC file!" at level 1 when it
/// cannot be made or cannot take the place of the old one (a read-only TIC
/// file stays as it is), "Error while creating TIC file!" when a write or
/// the close fails (an earlier TIC file then stays as it was).
void WriteTicFile(std::string_view output_directory, std::string_view group,
                  std::string_view description, std::string_view node,
                  std::string_view area, std::string_view password);
