// What the platform knows of directories' names: that one holds no name
// with a lower-case letter, so that an upper-case name missing as spelled
// is missing in every spelling and needs no scan of the directory. The
// knowledge is tied to the directory's modification time, so that a change
// made by anyone else drops it.
#include <sys/stat.h>

#include <map>

#include "platform/internal.h"

namespace platform::internal {
namespace {

// One entry per directory listed whole: a handful in a run.
std::map<std::string, DirectoryStamp>& Known() {
  static std::map<std::string, DirectoryStamp> known;
  return known;
}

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
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
          static_cast<std::int64_t>(st.st_mtim.tv_sec),
          static_cast<std::int64_t>(st.st_mtim.tv_nsec), true};
}

bool HoldsNoLowerCaseNames(const std::string& directory, const DirectoryStamp& now) {
  auto& known = Known();
  auto at = known.find(directory);
  if (at == known.end()) return false;
  if (now.valid && now == at->second) return true;
  known.erase(at);
  return false;
}

void RememberListing(const std::string& directory, const DirectoryStamp& stamp,
                     bool lower_case_seen) {
  if (!stamp.valid || lower_case_seen) {
    Known().erase(directory);
  } else {
    Known()[directory] = stamp;
  }
}

void BeforeOwnChange(std::string_view path) {
  if (Known().empty()) return;
  std::string directory = DirectoryOf(path);
  if (Known().count(directory) != 0) HoldsNoLowerCaseNames(directory, StampOf(directory));
}

void AfterOwnChange(std::string_view path, bool added) {
  if (Known().empty()) return;
  std::string directory = DirectoryOf(path);
  auto at = Known().find(directory);
  if (at == Known().end()) return;
  DirectoryStamp now = StampOf(directory);
  if (!now.valid || (added && HasLowerCaseLetter(LeafOf(path)))) {
    Known().erase(at);
  } else {
    at->second = now;
  }
}

void ForgetNameCache() { Known().clear(); }

}  // namespace platform::internal
