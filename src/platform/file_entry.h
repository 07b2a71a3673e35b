// What the platform knows of an open file: its host descriptor and access,
// and the identity the sharing check compares.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace platform::internal {

/// The open file behind a handle, as the file services need it.
struct OpenFileEntry {
  int descriptor;  // -1: a device without host side, which acts as NUL
  Access access;
  bool short_read_ends = false;  // FileIdentity::sized
  /// The path it was opened by, which a failing call on the handle names.
  std::string path;
};

/// The file an open descriptor refers to, for the sharing check.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool read_only = false;
  /// A plain file that had a size when it was opened: the host then reads
  /// it whole up to its end, so a short read is its end. Files that say
  /// they are empty (/proc, /sys) and devices may give less before the end.
  bool sized = false;
};

}  // namespace platform::internal
