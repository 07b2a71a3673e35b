// Independent checks of what a run left on disk.
#include "support/file_checks.h"

#include <zlib.h>

#include <cstdio>
#include <filesystem>
#include <system_error>

std::string Crc32Of(std::string_view bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size()));
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08lX", crc);
  return hex;
}

std::set<std::string> Listing(const std::string& directory) {
  std::set<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(directory, ignored)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}
