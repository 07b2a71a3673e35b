// Path helpers: full directory paths that end in the separator, the name
// part of a path, the home directory, and directory checks and creation.
#pragma once

#include <string>
#include <string_view>

#include "common/short_string.h"

/// The full form of `path` (absolute, "." and ".." resolved) with the
/// separator appended unless it already ends in one.
std::string WithBackslash(std::string_view path);

/// WithBackslash applied in place. False, and `path` left as it was, when
/// the result is longer than the text's width: cut, it would lose its
/// separator or name another directory.
template <std::size_t N>
bool AddBackslash(ShortString<N>& path) {
  std::string full = WithBackslash(path.view());
  if (full.size() > N) return false;
  path = full;
  return true;
}

/// The directory part of `path`: everything up to and including its last
/// path delimiter; empty when it has none.
std::string_view DirectoryPart(std::string_view path);

/// The part after the last delimiter, split at its first ".": the name cut
/// to 8 characters, the dot and extension cut to 4 together.
ShortString<12> FileNamePart(std::string_view path);

/// The value of environment variable `name`, or else the directory of the
/// program's own file; a full path ending in the separator. Empty when that
/// is longer than 79 characters.
ShortString<79> HomeDirectory(std::string_view name);

/// True when `path` names an existing directory (a file gives false).
bool DirectoryExists(std::string_view path);

/// Creates the directory `path` and any missing parents, outermost first.
/// Failures other than a missing parent stop it silently.
void MakeDirectoryPath(std::string_view path);
