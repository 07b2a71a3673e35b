// Showing the invisible bytes of a text.
#include "common/shown_text.h"

#include <cstdint>

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

std::string Hex(std::uint32_t value, int digits) {
  std::string out(static_cast<std::size_t>(digits), '0');
  for (std::size_t i = out.size(); i-- > 0; value >>= 4) out[i] = kHexDigits[value & 0xF];
  return out;
}

bool IsContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// The length of the well-formed UTF-8 sequence at the start of `text` and
// its code point; 0 when none begins there (a stray continuation byte, an
// overlong form, a surrogate, a value past U+10FFFF, a cut sequence).
std::size_t Utf8Sequence(std::string_view text, std::uint32_t* code_point) {
  auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || text.size() < length) return 0;
  std::uint32_t value = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    auto byte = static_cast<unsigned char>(text[i]);
    if (!IsContinuation(byte)) return 0;
    value = (value << 6) | (byte & 0x3F);
  }
  constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (value < kLeast[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    return 0;
  }
  *code_point = value;
  return length;
}

}  // namespace

std::string ShownText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    auto byte = static_cast<unsigned char>(text[0]);
    std::size_t taken = 1;
    std::uint32_t code_point = 0;
    if (byte >= 0x20 && byte < 0x7F) {
      shown += text[0];
    } else if (byte >= 0x80 && (taken = Utf8Sequence(text, &code_point)) > 0) {
      shown += "<U+" + Hex(code_point, code_point > 0xFFFF ? 6 : 4) + ">";
    } else {
      taken = 1;
      shown += "<0x" + Hex(byte, 2) + ">";
    }
    text.remove_prefix(taken);
  }
  return shown;
}
