// Fuzzes the DOS wildcard matcher. The input is a name, a newline and a
// pattern.
#include <string>

#include "fuzz_support.h"
#include "platform/platform.h"

namespace {

// Unlike UpperText, not cut to a text's 255 characters.
std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view pattern = InputText(data, size);
  std::string_view name = TakeUpTo(&pattern, '\n');
  bool matched = platform::MatchesDosPattern(name, pattern);
  // Letter case on either side is no part of the answer.
  FUZZ_CHECK(platform::MatchesDosPattern(Upper(name), pattern) == matched);
  FUZZ_CHECK(platform::MatchesDosPattern(name, Upper(pattern)) == matched);
  // "*.*" finds every name, and a name without wildcards finds itself.
  FUZZ_CHECK(platform::MatchesDosPattern(name, "*.*"));
  if (name.find_first_of("*?") == std::string_view::npos) {
    FUZZ_CHECK(platform::MatchesDosPattern(name, name));
  }
  return 0;
}
