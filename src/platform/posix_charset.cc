// ConvertCharset through the C library's iconv with transliteration, the
// conversion kept open in the Host.
#include <errno.h>
#include <iconv.h>

#include <string>

#include "platform/charset_converter.h"
#include "platform/host.h"
#include "platform/platform.h"

namespace platform {

namespace internal {

bool CharsetConverter::Open(std::string_view from, std::string_view to) {
  if (handle_ != reinterpret_cast<iconv_t>(-1) && from_ == from && to_ == to) {
    ::iconv(handle_, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
    return true;
  }
  Close();
  std::string target = std::string(to) + "//TRANSLIT";
  handle_ = ::iconv_open(target.c_str(), std::string(from).c_str());
  if (handle_ == reinterpret_cast<iconv_t>(-1)) return false;
  from_ = from;
  to_ = to;
  return true;
}

void CharsetConverter::Close() {
  if (handle_ != reinterpret_cast<iconv_t>(-1)) ::iconv_close(handle_);
  handle_ = reinterpret_cast<iconv_t>(-1);
}

}  // namespace internal

bool ConvertCharset(Host& host, std::string_view text, std::string_view from,
                    std::string_view to, std::string* out) {
  internal::CharsetConverter& converter = host.converter();
  if (!converter.Open(from, to)) return false;
  iconv_t handle = converter.Handle();
  std::string result;
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char block[1024];
  while (in_left > 0) {
    char* next = block;
    std::size_t room = sizeof block;
    std::size_t done = ::iconv(handle, &in, &in_left, &next, &room);
    int error = done == static_cast<std::size_t>(-1) ? errno : 0;
    result.append(block, static_cast<std::size_t>(next - block));
    if (error == 0 || error == E2BIG) continue;
    if (error != EILSEQ && error != EINVAL) {
      result.append(in, in_left);
      break;
    }
    // No character of `from` begins here (or the text ends inside one):
    // the byte goes through as it is, and the rest is converted.
    result += *in;
    ++in;
    --in_left;
    ::iconv(handle, nullptr, nullptr, nullptr, nullptr);
  }
  char* next = block;
  std::size_t room = sizeof block;
  ::iconv(handle, nullptr, nullptr, &next, &room);  // a shift state's end
  result.append(block, static_cast<std::size_t>(next - block));
  *out = std::move(result);
  return true;
}

}  // namespace platform
