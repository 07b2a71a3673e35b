// Zip archives read and written in the test's own process with zlib, so
// that a loop that makes and checks hundreds of archives runs no unzip;
// and a stand-in for "zip -j -q" that a test's launcher state can run in
// place of the real archiver.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "launcher/launch_result.h"
#include "platform/platform.h"

/// The members of the zip archive at `path` by name, each inflated and
/// checked against its CRC-32 (one that fails holds kUnreadableMember).
/// Empty when the file is missing or is no zip archive.
std::map<std::string, std::string> ReadZip(const std::string& path);
inline constexpr char kUnreadableMember[] = "<unreadable member>";

/// Writes a zip archive of `members` (name, bytes), deflated, in that
/// order; false when it cannot be written.
bool WriteZip(const std::string& path,
              const std::vector<std::pair<std::string, std::string>>& members);

/// Does what "zip -j -q <archive> <file>..." does with the argument text
/// `arguments` (the options are taken as given): the text is made into
/// arguments by the platform, as for the real child, so a directory
/// listing's steps count and can fail there too; the files, without their
/// directories, go into <archive> (".zip" added when its name has no
/// extension), those of the same name replaced, through a temporary file
/// in the archive's directory. The launch result zip gives: 0; 12 when
/// there is nothing to add; 15 when the archive cannot be written; 3 when
/// the archive there is no zip; 18 when a file cannot be read; or the
/// launcher's refusal when the arguments cannot be listed.
LaunchResult ZipStandIn(platform::Host& host, const std::string& arguments);

/// The same from the arguments the platform made of the text (the
/// program's own path not among them), for platform::testing::
/// SetChildStandIn: zip's exit code.
int ZipStandInExitCode(const std::vector<std::string>& arguments);
