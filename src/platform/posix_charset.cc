// ConvertCharset through the C library's iconv with transliteration.
#include <errno.h>
#include <iconv.h>

#include <string>

#include "platform/platform.h"

namespace platform {

namespace {

// One conversion is kept open: a FAQ body converts line by line, and
// opening the converter for each line would cost more than converting.
struct Converter {
  std::string from, to;
  iconv_t handle = reinterpret_cast<iconv_t>(-1);

  bool Open(std::string_view wanted_from, std::string_view wanted_to) {
    if (handle != reinterpret_cast<iconv_t>(-1) && from == wanted_from && to == wanted_to) {
      ::iconv(handle, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
      return true;
    }
    Close();
    std::string target = std::string(wanted_to) + "//TRANSLIT";
    handle = ::iconv_open(target.c_str(), std::string(wanted_from).c_str());
    if (handle == reinterpret_cast<iconv_t>(-1)) return false;
    from = wanted_from;
    to = wanted_to;
    return true;
  }
  void Close() {
    if (handle != reinterpret_cast<iconv_t>(-1)) ::iconv_close(handle);
    handle = reinterpret_cast<iconv_t>(-1);
  }
  ~Converter() { Close(); }
};

thread_local Converter converter;

}  // namespace

bool ConvertCharset(std::string_view text, std::string_view from, std::string_view to,
                    std::string* out) {
  if (!converter.Open(from, to)) return false;
  std::string result;
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char block[1024];
  while (in_left > 0) {
    char* next = block;
    std::size_t room = sizeof block;
    std::size_t done = ::iconv(converter.handle, &in, &in_left, &next, &room);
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
    ::iconv(converter.handle, nullptr, nullptr, nullptr, nullptr);
  }
  char* next = block;
  std::size_t room = sizeof block;
  ::iconv(converter.handle, nullptr, nullptr, &next, &room);  // a shift state's end
  result.append(block, static_cast<std::size_t>(next - block));
  *out = std::move(result);
  return true;
}

}  // namespace platform
