// DEXTAL's file specification, split into the directory its matches are
// read from and the search pattern, both cut to DOS widths.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// The directory part is cut to this many characters.
inline constexpr std::size_t kSpecDirectoryWidth = 67;

struct FileSpec {
  std::string directory;  // up to and including the last delimiter; may be empty
  std::string pattern;    // the directory, then the name (8) and extension (4)
};

/// `spec` split as a command-line parameter gives it.
FileSpec SplitSpec(std::string_view spec);
