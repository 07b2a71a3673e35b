// The product's one-line title: the header of a new run log and of
// ERROR.LOG names the program, its version and its release date with it.
#pragma once

#include <string_view>

inline constexpr std::string_view ProductTitle() {
  return "Talvorn 1.0 - FAQ intake and TIC packaging, 03 Jun 1994";
}
