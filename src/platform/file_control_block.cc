// DOS's parse-file-name service: the first file name of a text into the
// drive, name and extension fields of a file control block, upper-cased
// and blank-padded, with "*" turned into "?"s.
#include <cstring>

#include "platform/dos_machine.h"

namespace platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsSeparator(char c) {
  return IsBlank(c) || (c != 0 && std::strchr(":.;,=+", c) != nullptr);
}

bool EndsName(char c) {
  return static_cast<unsigned char>(c) <= ' ' || std::strchr(".\"/\\[]:|<>+=;,", c) != nullptr;
}

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// Fills `field` (blank-padded already) from text[*at] on; characters past
// its width are read over up to the end of the part.
void ParsePart(std::string_view text, std::size_t* at, std::uint8_t* field, std::size_t width) {
  std::size_t filled = 0;
  for (; *at < text.size() && !EndsName(text[*at]); ++*at) {
    if (text[*at] == '*') {
      while (filled < width) field[filled++] = '?';
    } else if (filled < width) {
      field[filled++] = static_cast<std::uint8_t>(Upper(text[*at]));
    }
  }
}

}  // namespace

std::size_t DosMachine::ParseFileName(std::string_view text, FarPointer fcb) {
  std::size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  if (at < text.size() && IsSeparator(text[at])) {
    ++at;
    while (at < text.size() && IsBlank(text[at])) ++at;
  }
  std::uint8_t* block = Bytes(fcb);
  block[0] = 0;
  std::memset(block + 1, ' ', 11);
  if (at + 1 < text.size() && text[at + 1] == ':' && Upper(text[at]) >= 'A' &&
      Upper(text[at]) <= 'Z') {
    block[0] = static_cast<std::uint8_t>(Upper(text[at]) - 'A' + 1);
    at += 2;
  }
  ParsePart(text, &at, block + 1, 8);
  if (at < text.size() && text[at] == '.') {
    ++at;
    ParsePart(text, &at, block + 9, 3);
  }
  return at;
}

}  // namespace platform
