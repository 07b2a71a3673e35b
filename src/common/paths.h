// Path helpers: full directory paths that end in the separator, the name
// part of a path, the home directory, and directory checks and creation.
#pragma once

#include <string>
#include <string_view>

#include "common/path_text.h"
#include "common/short_string.h"
#include "platform/platform.h"

/// The full form of `path` (absolute, "." and ".." resolved) with the
/// separator appended unless it already ends in one.
std::string WithBackslash(std::string_view path);

/// The longest path a setting may give (FAQPATH, TMPPATH, OUTPATH, PATH=
/// of EXTRACT.LST, LOGFILE, UNKNOWN, COMSPEC, the home directory, the
/// archiver's program word). Paths are held whole on the host, never cut to
/// a DOS width; a longer one is refused where it is read.
inline constexpr std::size_t kLongestPath = 1023;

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
inline bool AddBackslash(std::string& path) {
  path = WithBackslash(path);
  return true;
}

/// The directory part of `path`: everything up to and including its last
/// path delimiter; empty when it has none.
std::string_view DirectoryPart(std::string_view path);

/// The part after the last delimiter: the name and extension as the entry
/// is spelt. A DOS name is 8.3 anyway; a host name is kept whole, so that
/// the name given is the file on disk.
PathText FileNamePart(std::string_view path);

/// The value of environment variable `name`, or else the directory of the
/// program's own file; a full path ending in the separator. Empty when the
/// directory named is longer than kLongestPath.
PathText HomeDirectory(platform::Host& host, std::string_view name);

/// `path` as a word of a child's argument text: in double quotes when it
/// holds a blank or a tab, so that the child's word split keeps it one
/// argument (a "*" or "?" in it still expands); as it stands otherwise, so
/// a DOS path is passed as before. A path holding a double quote cannot be
/// quoted; the settings refuse one.
std::string ArgumentPath(std::string_view path);

/// `name` (LOGFILE, UNKNOWN) inside `home_dir` (a full path ending in the
/// separator); a name that is already a full path stays as it is rather
/// than being joined into one that names nothing.
std::string InHomeDirectory(std::string_view home_dir, std::string_view name);

/// True when `path` names an existing directory (a file gives false).
bool DirectoryExists(platform::Host& host, std::string_view path);

/// Creates the directory `path` and any missing parents, outermost first.
/// Failures other than a missing parent stop it silently.
void MakeDirectoryPath(platform::Host& host, std::string_view path);

