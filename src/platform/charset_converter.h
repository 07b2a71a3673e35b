// The character-set conversion a Host keeps open between calls: a FAQ body
// converts line by line, and opening the converter for each line would
// cost more than converting.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

namespace platform::internal {

class CharsetConverter {
 public:
  CharsetConverter() = default;
  ~CharsetConverter() { Close(); }
  CharsetConverter(const CharsetConverter&) = delete;
  CharsetConverter& operator=(const CharsetConverter&) = delete;

  /// Opens the conversion from `from` to `to` with transliteration, or
  /// takes the one open back to its initial state; false when the host
  /// knows either set by no such name.
  bool Open(std::string_view from, std::string_view to);
  void Close();
  iconv_t Handle() const { return handle_; }

 private:
  std::string from_, to_;
  iconv_t handle_ = reinterpret_cast<iconv_t>(-1);
};

}  // namespace platform::internal
