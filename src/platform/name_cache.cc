// What is known of directories' names, and how a change drops it.
#include "platform/name_cache.h"

#include <sys/stat.h>
#include <time.h>

#include <iterator>

#include "platform/platform.h"

namespace platform::internal {
namespace {

std::string DirectoryOf(std::string_view path) {
  std::string full = FullPath(path);
  std::size_t cut = full.rfind(kPathSeparator);
  return cut == 0 ? std::string(1, kPathSeparator) : full.substr(0, cut);
}

std::string_view LeafOf(std::string_view path) {
  std::size_t cut = path.rfind(kPathSeparator);
  return cut == std::string_view::npos ? path : path.substr(cut + 1);
}

}  // namespace

bool HasLowerCaseLetter(std::string_view name) {
  for (char c : name) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

DirectoryStamp StampOf(const std::string& directory) {
  struct stat st;
  if (::stat(directory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return {static_cast<std::uint64_t>(st.st_dev),      static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::int64_t>(st.st_mtim.tv_nsec),
          static_cast<std::int64_t>(st.st_ctim.tv_sec), static_cast<std::int64_t>(st.st_ctim.tv_nsec),
          true};
}

namespace {

constexpr std::int64_t kNanosecondsPerSecond = 1'000'000'000;

// Longer than a tick of the coarse clock that stamps a file system's
// changes (1 to 10 ms): a change within it could leave the same stamp.
constexpr std::int64_t kTickMargin = 20'000'000;
// Stamps of whole seconds come from a file system that may count in steps
// of two (FAT).
constexpr std::int64_t kWholeSecondsMargin = 2 * kNanosecondsPerSecond + kTickMargin;

std::int64_t ClockNow() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec * kNanosecondsPerSecond + now.tv_nsec;
}

// True when no change that `stamp` shows can have come within the margin
// before `started`, so that one made after it moves the status change time.
bool SettledBefore(const DirectoryStamp& stamp, std::int64_t started) {
  if (!stamp.valid) return false;
  std::int64_t margin =
      stamp.nanoseconds == 0 && stamp.change_nanoseconds == 0 ? kWholeSecondsMargin : kTickMargin;
  return stamp.change_seconds * kNanosecondsPerSecond + stamp.change_nanoseconds + margin <=
         started;
}

}  // namespace

void NameCache::ForgetMatchIn(std::string_view directory) {
  if (last_match_.directory == directory) last_match_ = Match{};
}

bool NameCache::HoldsNoLowerCaseNames(const std::string& directory, const DirectoryStamp& now) {
  auto at = known_.find(directory);
  if (at == known_.end()) return false;
  if (now.valid && now == at->second) return true;
  known_.erase(at);
  return false;
}

void NameCache::RememberListing(const std::string& directory, const DirectoryStamp& stamp,
                                bool lower_case_seen) {
  if (!stamp.valid || lower_case_seen) {
    known_.erase(directory);
  } else {
    known_[directory] = stamp;
  }
}

std::optional<std::string> NameCache::RecallMatch(const std::string& directory,
                                                  const DirectoryStamp& now,
                                                  std::string_view leaf) const {
  const Match& match = last_match_;
  if (!now.valid || match.directory != directory || match.leaf != leaf ||
      !(match.stamp == now)) {
    return std::nullopt;
  }
  return match.found;
}

void NameCache::RememberMatch(const std::string& directory, const DirectoryStamp& stamp,
                              std::string_view leaf, const std::string& found) {
  if (stamp.valid) last_match_ = Match{directory, std::string(leaf), found, stamp};
}

void NameCache::BeforeOwnChange(std::string_view path) {
  // A change of our own within the time stamp's tick would not show in
  // the stamp, so the found spelling is dropped before it, not checked.
  if (known_.empty() && last_match_.directory.empty()) return;
  std::string directory = DirectoryOf(path);
  ForgetMatchIn(directory);
  if (known_.count(directory) != 0) HoldsNoLowerCaseNames(directory, StampOf(directory));
}

void NameCache::AfterOwnChange(std::string_view path, bool added) {
  std::string directory = DirectoryOf(path);
  own_changes_[directory] = ClockNow();
  ForgetMatchIn(directory);
  auto at = known_.find(directory);
  if (at == known_.end()) return;
  DirectoryStamp now = StampOf(directory);
  if (!now.valid || (added && HasLowerCaseLetter(LeafOf(path)))) {
    known_.erase(at);
  } else {
    at->second = now;
  }
}

void NameCache::Forget() {
  known_.clear();
  own_changes_.clear();
  last_match_ = Match{};
}

void NameCache::AfterChild(std::int64_t started) {
  for (auto at = known_.begin(); at != known_.end();) {
    auto own = own_changes_.find(at->first);
    bool kept = SettledBefore(at->second, started) &&
                (own == own_changes_.end() || own->second + kTickMargin <= started);
    at = kept ? std::next(at) : known_.erase(at);
  }
  if (!SettledBefore(last_match_.stamp, started)) last_match_ = Match{};
}

std::int64_t ChildStartClock() { return ClockNow(); }

}  // namespace platform::internal
