// The characters that end a name in a command line: DOS's delimiter set,
// less the host's path separator, so that a host path stays one name.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace launcher {

/// True for ; , = + / " [ ] | < > blank and tab, unless the host uses the
/// character between path components ("/" on POSIX).
inline bool IsDelimiter(char c) {
  constexpr std::string_view kDelimiters = ";,=+/\"[]|<> \t";
  return kDelimiters.find(c) != std::string_view::npos &&
         !platform::IsPathDelimiter(c);
}

}  // namespace launcher
