// The TIC file that announces a group's archive to a file-distribution
// processor: OUTPUT/GROUP.TIC, keyword lines ended by CR LF.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/path_text.h"
#include "common/short_string.h"
#include "config/settings.h"
#include "runlog/run_log.h"

class DirectoryNames;
struct ExtractEntry;
struct GroupPackage;
struct RunContext;

/// The creator line, written as it stands.
inline constexpr std::string_view kTicCreatorLine = "Created By Corvanetics Talvorn 1.0";

/// The longest line of a TIC file with its CR LF, as FSC-0087 allows.
inline constexpr std::size_t kTicLineLimit = 255;

/// The most of the description a "Desc " line carries: the line limit less
/// the keyword, its blank and the CR LF.
inline constexpr std::size_t kTicDescWidth = kTicLineLimit - 2 - 5;

/// What one TIC file announces.
struct TicValues {
  PathText Archive;         // the archive's name, or the group and ".???"
  bool Replaces = false;    // "Replaces " with the archive's own name
  Text Description;
  ShortString<8> Crc;       // empty: no "CRC " line
  std::int64_t Size = -1;   // the archive's bytes; below 0: no "Size " line
  std::string Sha256;       // 64 hex digits; empty: no "Sha256 " line
  std::int64_t Time = 0;    // when it was hatched, seconds since 1970 UTC
  ShortString<80> Node, Area, Password;
};

/// `description` cut to at most `width` characters at the last blank that
/// lets it fit (a word longer than `width` is cut inside), without the
/// blanks the cut leaves at its end.
std::string CutAtWord(std::string_view description, std::size_t width);

/// The stamp of a "Path " line as htick writes it: asctime of the UTC time
/// without its line end and with the day of the month zero-filled, then
/// " UTC" ("Thu Dec 03 17:05:09 2026 UTC").
std::string TicPathTime(std::int64_t unix_time);

/// The values for `group`'s TIC file as its output directory (`entry`'s
/// Path) holds it now: the archive's name (FindPackedFile of the base,
/// never the TIC file; the group and ".???" when there is none) and
/// `entry`'s description, node, area and password as they stand. Replaces
/// and Crc are left to the caller, and so is the archive's name when the
/// caller knows which file was made.
TicValues TicValuesFor(platform::Host& host, std::string_view group, const ExtractEntry& entry);

/// The lines of the TIC file, in order and without their line ends:
/// "Area ", "Origin ", "From ", "File ", "Replaces " (when set), "Desc "
/// (cut with CutAtWord to kTicDescWidth), "CRC " and "Size " (when known),
/// "Sha256 " (when given), the creator line, "Path " (node, the time in
/// seconds and TicPathTime), "Seenby " (node), "Pw " (when set).
std::vector<std::string> TicLines(const TicValues& tic);

/// The lines as TicLines gives them, with the "Pw " line's password
/// replaced by how long it is ("Pw (set, 6 characters)"): what a report
/// or a log may show.
std::vector<std::string> MaskedTicLines(const TicValues& tic);

/// The name the TIC file is written under before it is renamed into place:
/// "!" + group + ".$$$" in the output directory. A processor looks for
/// *.TIC, and no group's base name (a group never begins with "!") matches
/// it, so it is taken neither for a TIC file nor for an archive.
std::string TicTemporaryName(std::string_view output_directory, std::string_view group);

/// The values of the TIC file that announces `package`'s archive, a file
/// in `entry`'s output directory that was just made, with the CRC-32 and
/// size the package found: "Replaces" with its own name (each hatch
/// replaces the group's archive of the last one, and a receiver without it
/// takes no harm), its SHA-256 when the context's settings have TICKSHA256
/// on, the clock's time, `entry`'s description as people read it
/// (ForPeople), and its node, area and password.
TicValues AnnouncedTicValues(RunContext& context, const ExtractEntry& entry,
                             const GroupPackage& package);

/// The name of `group`'s TIC file in `output_directory` as it stands on the
/// disk (an earlier one keeps its spelling, "news.TIC" say, when it is
/// replaced), or as WriteTicFile makes it when there is none yet. With
/// `names`, the directory's listing, it is looked for there.
std::string TicFileName(platform::Host& host, std::string_view output_directory,
                        std::string_view group, const DirectoryNames* names = nullptr);

/// Writes `output_directory` + `group` + ".TIC", replacing an earlier one,
/// with the lines of `tic`. The file is written whole under
/// TicTemporaryName and then renamed over the TIC file, so that no
/// processor ever reads part of one; nothing of it is left when that
/// fails, and an earlier TIC file stays as it was. The failure of the call
/// that failed first, with a level-1 line in the context's log that names
/// the TIC file and its reason ("Couldn't create TIC file <path>: ..." when
/// it cannot be made or cannot take the place of the old one, "Error while
/// creating TIC file <path>: ..." when a write or the close fails).
platform::Failure WriteTicFile(RunContext& context, std::string_view output_directory,
                               std::string_view group, const TicValues& tic);

/// The first half of WriteTicFile: the TIC file written whole under
/// TicTemporaryName, which no processor takes. The failure, with
/// WriteTicFile's level-1 lines, and nothing of it left, when that fails.
/// With `names`, the directory's listing, it is made exactly as spelled
/// (what a crash left under the name goes first) and kept in `names`.
platform::Failure WriteTicTemporary(RunContext& context, std::string_view output_directory,
                                    std::string_view group, const TicValues& tic,
                                    DirectoryNames* names = nullptr);

/// The second half: the TIC file written under TicTemporaryName takes the
/// place of `group`'s TIC file, which announces it. The rename's failure,
/// with "Couldn't create TIC file <path>: <its reason>" at level 1 and the
/// temporary left where it is, when that fails. With `names`, the
/// directory's listing, the TIC file is looked for there (a new one is
/// made exactly as spelled) and the rename kept in `names`.
platform::Failure PublishTicFile(platform::Host& host, RunLog& log,
                                 std::string_view output_directory, std::string_view group,
                                 DirectoryNames* names = nullptr);
