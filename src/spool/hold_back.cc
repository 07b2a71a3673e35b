#include "spool/hold_back.h"

#include <string>

#include "spool/replace_text.h"

namespace spool {
namespace {

constexpr std::size_t kLongestRecord = 64;

bool ParseNumber(std::string_view text, std::int64_t* value) {
  if (text.empty() || text.size() > 10) return false;
  std::int64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + (c - '0');
  }
  *value = result;
  return true;
}

}  // namespace

bool ChangedLately(const platform::FileTime& changed, const platform::FileTime& start) {
  std::int64_t seconds = start.seconds - changed.seconds;
  if (changed.nanoseconds > start.nanoseconds) --seconds;  // less than a whole second more
  return seconds < kSettlingSeconds;
}

WholeNumbers ReadWholeNumbers(platform::Host& host, std::string_view directory) {
  std::string path(directory);
  path += kWholeNumbersName;
  // The record is this module's own file under the one spelling it writes:
  // a missing one needs no case-blind scan of a spool of many thousand
  // numbers.
  platform::FileHandle file;
  if (platform::OpenFileExact(host, path, platform::Access::kRead, &file) != platform::kNoError) {
    return {};
  }
  char buffer[kLongestRecord];
  std::size_t done = 0;
  platform::DosError error = platform::ReadFile(host, file, buffer, sizeof buffer, &done);
  platform::CloseFile(host, &file);
  if (error != platform::kNoError || done == sizeof buffer) return {};
  std::string_view text(buffer, done);
  if (text.empty() || text.back() != '\n') return {};
  text.remove_suffix(1);
  std::size_t blank = text.find(' ');
  WholeNumbers numbers;
  if (blank == std::string_view::npos || !ParseNumber(text.substr(0, blank), &numbers.first) ||
      !ParseNumber(text.substr(blank + 1), &numbers.last)) {
    return {};
  }
  return numbers;
}

platform::DosError WriteWholeNumbers(platform::Host& host, std::string_view directory,
                                     const WholeNumbers& numbers) {
  std::string path(directory);
  path += kWholeNumbersName;
  // Named as the writer's temporaries are, so that the repair after a
  // crash takes it away with theirs.
  std::string temporary = std::string(directory) + ".incoming-whole-articles";
  std::string text = std::to_string(numbers.first) + " " + std::to_string(numbers.last) + "\n";
  return spool::ReplaceWithText(host, temporary, path, text);
}

bool MayStillBeWritten(std::int64_t number, const platform::FileTime& changed,
                       const platform::FileTime& start, const WholeNumbers& whole) {
  return !whole.Contains(number) && ChangedLately(changed, start);
}

}  // namespace spool
