// What the platform knows of directories' names: that one holds no name
// with a lower-case letter, so that an upper-case name missing as spelled
// is missing in every spelling and needs no scan of the directory; and the
// spelling the last scan found for a name. The knowledge is tied to the
// directory's modification time, so that a change made by anyone else
// drops it.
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

// The last name a scan found under another spelling: a program is looked
// up twice as it is started (its kind, then its path), in a directory such
// as /usr/bin whose lower-case names no other knowledge spares a scan.
struct Match {
  std::string directory;
  std::string leaf;   // as looked for
  std::string found;  // as the directory has it
  DirectoryStamp stamp;
};

Match& LastMatch() {
  static Match match;
  return match;
}

void ForgetMatchIn(std::string_view directory) {
  if (LastMatch().directory == directory) LastMatch() = Match{};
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

bool RecallMatch(const std::string& directory, const DirectoryStamp& now,
                 std::string_view leaf, std::string* found) {
  const Match& match = LastMatch();
  if (!now.valid || match.directory != directory || match.leaf != leaf ||
      !(match.stamp == now)) {
    return false;
  }
  *found = match.found;
  return true;
}

void RememberMatch(const std::string& directory, const DirectoryStamp& stamp,
                   std::string_view leaf, const std::string& found) {
  if (stamp.valid) LastMatch() = Match{directory, std::string(leaf), found, stamp};
}

void BeforeOwnChange(std::string_view path) {
  // A change of our own within the time stamp's tick would not show in
  // the stamp, so the found spelling is dropped before it, not checked.
  if (Known().empty() && LastMatch().directory.empty()) return;
  std::string directory = DirectoryOf(path);
  ForgetMatchIn(directory);
  if (Known().count(directory) != 0) HoldsNoLowerCaseNames(directory, StampOf(directory));
}

void AfterOwnChange(std::string_view path, bool added) {
  if (Known().empty() && LastMatch().directory.empty()) return;
  std::string directory = DirectoryOf(path);
  ForgetMatchIn(directory);
  auto at = Known().find(directory);
  if (at == Known().end()) return;
  DirectoryStamp now = StampOf(directory);
  if (!now.valid || (added && HasLowerCaseLetter(LeafOf(path)))) {
    Known().erase(at);
  } else {
    at->second = now;
  }
}

void ForgetNameCache() {
  Known().clear();
  LastMatch() = Match{};
}

}  // namespace platform::internal
