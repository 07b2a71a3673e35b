/*
 * Finds the highest number among a spool's file names and builds the path for a number; names that
 * are not numbers count as 0 and so never raise the maximum.
 */
#include "spool/spool_numbers.h"

namespace spool {

std::int64_t NameValue(std::string_view name) {
  if (name.empty()) return 0;
  std::int64_t value = 0;
  for (char c : name) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + (c - '0');
    // Checked after each digit, so the 64-bit value cannot overflow however long the name is.
    if (value > INT32_MAX) return 0;
  }
  return value;
}

std::int64_t HighestNumber(platform::Host& host, std::string_view directory) {
  std::int64_t highest = 0;
  platform::FindSearch search(host);
  platform::FindEntry entry;
  std::string pattern(directory);
  pattern += "*.";
  for (platform::DosError error = search.First(pattern, platform::kAttrAny, &entry);
       error == platform::kNoError; error = search.Next(&entry)) {
    if (NameValue(entry.name) > highest) highest = NameValue(entry.name);
  }
  return highest;
}

std::string NumberPath(std::string_view directory, std::int64_t number) {
  std::string path(directory);
  path += std::to_string(number);
  return path;
}

}  // namespace spool
