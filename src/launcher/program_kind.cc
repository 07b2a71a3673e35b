// Program kinds from the file's attributes and the path's text.
#include "launcher/program_kind.h"

#include "platform/platform.h"

bool IsPlainFile(platform::Host& host, std::string_view path) {
  std::uint8_t attributes = 0;
  return platform::GetAttributes(host, path, &attributes) == platform::kNoError &&
         (attributes & platform::kAttrDirectory) == 0;
}

std::int16_t FileKind(platform::Host& host, std::string_view path) {
  if (!IsPlainFile(host, path)) return -1;
  return path.find(".BAT") != std::string_view::npos ? 2 : 1;
}
