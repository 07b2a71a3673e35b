// File helpers over DOS patterns: existence, deletion, and finding a
// group's archive beside its TIC file.
#pragma once

#include <string_view>

#include "common/path_text.h"
#include "platform/platform.h"

/// True when at least one entry of any kind matches `pattern` (wildcards
/// allowed); false for the empty text.
bool FileExists(platform::Host& host, std::string_view pattern);

/// Deletes every ordinary file (read-only ones included; not hidden files
/// or directories) that matches `pattern`, in directory order. Stops at the
/// first deletion that fails and returns its failure; no failure otherwise,
/// also when nothing matched.
platform::Failure DeleteFiles(platform::Host& host, std::string_view pattern);

/// The name (no directory) of the first entry matching `base` + ".*" that
/// is neither a directory nor a .TIC file; else `base` + ".???".
PathText FindPackedFile(platform::Host& host, std::string_view base);

/// After a rename from `from` to `to` that reported failure: whether it was
/// done all the same (`from` gone, `to` there), as a host may report an
/// error after the rename itself (an NFS reply lost, say). A caller that
/// takes such a failure at its word would undo what is in place.
bool RenamedAllTheSame(platform::Host& host, std::string_view from, std::string_view to);

/// Deletes the program's own file at `path` (a temporary, a kept copy)
/// whatever its read-only attribute: DOS's refusal to delete a read-only
/// file must not leave the program's leftovers behind. The failure of the
/// deletion when it stays.
platform::Failure DeleteOwnFile(platform::Host& host, std::string_view path);

/// Deletes every file in `directory` (hidden and read-only ones included),
/// then the directory itself. False when it stays (a subdirectory in it,
/// say); the last error then tells why.
bool DeleteDirectoryWithFiles(platform::Host& host, std::string_view directory);

