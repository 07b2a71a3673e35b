// Names and directories on POSIX: full paths, case-blind look-up of path
// components, DOS wildcards and the directory search.
//
// Look-ups try the exact spelling first and scan a directory only when that
// misses and the component holds a letter, so opening message files by
// number never turns into a directory scan, however large the spool. A
// scan that reads a directory whole also learns whether any of its names
// has a lower-case letter; where none has, an upper-case name is not
// scanned for again until the directory changes.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "platform/host.h"
#include "platform/internal.h"

namespace platform {
namespace {

char FoldCase(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }

bool SameNameCaseBlind(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (FoldCase(a[i]) != FoldCase(b[i])) return false;
  }
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

std::string Join(const std::string& dir, std::string_view leaf) {
  std::string out = dir;
  if (out.empty() || out.back() != kPathSeparator) out += kPathSeparator;
  out += leaf;
  return out;
}

// The first entry of `dir` that equals `leaf` case-blind, or "". `stamp`
// is the directory's, taken before the listing so that a change during it
// shows. `*remembered` tells whether the listing went through the whole
// directory and so is now what is known of it.
std::string ScanForCaseBlindMatch(Host& host, const std::string& dir, std::string_view leaf,
                                  const internal::DirectoryStamp& stamp,
                                  bool* remembered) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return "";
  std::string found;
  bool lower_case_seen = false;
  errno = 0;
  while (dirent* e = ::readdir(d)) {
    if (SameNameCaseBlind(e->d_name, leaf)) {
      found = e->d_name;
      break;
    }
    lower_case_seen = lower_case_seen || internal::HasLowerCaseLetter(e->d_name);
  }
  bool listed_whole = found.empty() && errno == 0;
  ::closedir(d);
  if (listed_whole) host.names().RememberListing(dir, stamp, lower_case_seen);
  *remembered = listed_whole;
  return found;
}

std::string ResolveAbsolute(Host& host, const std::string& full, bool* missing = nullptr);

// The spelling of `full` once its exact spelling is known to be missing.
// `*parent_checked` tells whether what is known of the parent's names has
// just been checked against the directory (or learnt afresh); `*missing`
// whether the look-up found that no spelling of it exists, so that a
// caller need not look again.
std::string ResolveMissing(Host& host, const std::string& full, bool* parent_checked,
                           bool* missing) {
  *parent_checked = false;
  *missing = false;
  if (full.size() <= 1) return full;
  std::size_t cut = full.rfind(kPathSeparator);
  std::string parent = cut == 0 ? std::string(1, kPathSeparator)
                                : full.substr(0, cut);
  std::string_view leaf = std::string_view(full).substr(cut + 1);
  // One system call tells that the parent exists as spelled and gives the
  // stamp that what is known of it is checked against.
  internal::DirectoryStamp stamp = internal::StampOf(parent);
  std::string resolved_parent = stamp.valid ? parent : ResolveAbsolute(host, parent);
  std::string candidate = Join(resolved_parent, leaf);
  if (resolved_parent != parent && Exists(candidate)) return candidate;
  // From here on `candidate` is missing as spelled: it is `full` itself
  // when the parent needed no resolving, and was just looked for if not.
  *missing = true;
  if (!HasLetters(leaf)) return candidate;
  if (!stamp.valid) stamp = internal::StampOf(resolved_parent);
  if (!internal::HasLowerCaseLetter(leaf) &&
      host.names().HoldsNoLowerCaseNames(resolved_parent, stamp)) {
    *parent_checked = true;
    return candidate;
  }
  std::string match;
  if (std::optional<std::string> recalled = host.names().RecallMatch(resolved_parent, stamp, leaf)) {
    match = std::move(*recalled);
  } else {
    match = ScanForCaseBlindMatch(host, resolved_parent, leaf, stamp, parent_checked);
    if (!match.empty()) host.names().RememberMatch(resolved_parent, stamp, leaf, match);
  }
  if (match.empty()) return candidate;
  *missing = false;
  return Join(resolved_parent, match);
}

std::string ResolveAbsolute(Host& host, const std::string& full, bool* missing) {
  bool unused_missing;
  if (missing == nullptr) missing = &unused_missing;
  *missing = false;
  if (full.size() <= 1 || Exists(full)) return full;
  bool unused;
  return ResolveMissing(host, full, &unused, missing);
}

// Absolute, with no empty, "." or ".." component and no closing separator.
bool IsFullAlready(std::string_view path) {
  if (path.empty() || path[0] != kPathSeparator) return false;
  if (path.size() == 1) return true;
  std::size_t begin = 1;
  while (true) {
    std::size_t end = path.find(kPathSeparator, begin);
    std::string_view part = path.substr(begin, end == std::string_view::npos
                                                   ? std::string_view::npos
                                                   : end - begin);
    if (part.empty() || part == "." || part == "..") return false;
    if (end == std::string_view::npos) return true;
    begin = end + 1;
  }
}

bool HasWildcards(std::string_view name) {
  return name.find_first_of("*?") != std::string_view::npos;
}

// One part (name or extension) against its pattern part, DOS rules.
bool MatchPart(std::string_view part, std::string_view pattern) {
  std::size_t i = 0;
  for (char p : pattern) {
    if (p == '*') return true;
    if (p == '?') {
      if (i < part.size()) ++i;
      continue;
    }
    if (i >= part.size() || FoldCase(part[i]) != FoldCase(p)) return false;
    ++i;
  }
  return i == part.size();
}

void SplitAtLastDot(std::string_view name, std::string_view* base,
                    std::string_view* extension) {
  std::size_t dot = name.rfind('.');
  if (name == "." || name == ".." || dot == std::string_view::npos) {
    *base = name;
    *extension = {};
  } else {
    *base = name.substr(0, dot);
    *extension = name.substr(dot + 1);
  }
}

// The directory and hidden bits of an entry; false for an entry DOS could
// not hold (a FIFO, socket or device, or a link to one or to nothing),
// which a search never lists.
bool CheapAttributes(const std::string& dir, const dirent* e,
                     std::uint8_t* attributes_out) {
  std::string_view name = e->d_name;
  std::uint8_t attributes = 0;
  bool is_dir = e->d_type == DT_DIR;
  if (e->d_type == DT_UNKNOWN || e->d_type == DT_LNK) {
    struct stat st;
    if (::stat(Join(dir, name).c_str(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return false;
    is_dir = S_ISDIR(st.st_mode);
  } else if (e->d_type != DT_DIR && e->d_type != DT_REG) {
    return false;
  }
  if (is_dir) attributes |= kAttrDirectory;
  if (name.size() > 1 && name[0] == '.' && name != "..") {
    attributes |= kAttrHidden;
  }
  *attributes_out = attributes;
  return true;
}

bool WithinMask(std::uint8_t attributes, std::uint8_t mask) {
  std::uint8_t allowed = mask | kAttrReadOnly | kAttrArchive;
  return (attributes & ~allowed) == 0;
}

struct SearchState {
  Host* host;
  DIR* dir;
  std::string directory;
  internal::DirectoryStamp stamp;  // taken before the listing began
  bool lower_case_seen = false;
};

}  // namespace

bool IsPathDelimiter(char c) { return c == kPathSeparator; }

bool HasLetters(std::string_view name) {
  for (char c : name) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) return true;
  }
  return false;
}

std::string CurrentDirectory() {
  char buffer[4096];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return "/";
  return buffer;
}

Failure ChangeDirectory(Host& host, std::string_view path) {
  internal::PathCall call(host, path);
  internal::NameCall(host, "change directory");
  std::string resolved = ResolveName(host, path);
  if (::chdir(resolved.c_str()) != 0) {
    return internal::Fail(host, kPathNotFound, errno);
  }
  return {};
}

std::string FullPath(std::string_view path) {
  // Most paths the programs pass are full already (built from full
  // directories); they need no taking apart.
  if (IsFullAlready(path)) return std::string(path);
  std::string start = (!path.empty() && path[0] == kPathSeparator)
                          ? std::string()
                          : CurrentDirectory();
  std::vector<std::string> parts;
  auto add = [&parts](std::string_view text) {
    std::size_t begin = 0;
    while (begin <= text.size()) {
      std::size_t end = text.find(kPathSeparator, begin);
      if (end == std::string_view::npos) end = text.size();
      std::string_view part = text.substr(begin, end - begin);
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
      } else if (!part.empty() && part != ".") {
        parts.emplace_back(part);
      }
      begin = end + 1;
    }
  };
  add(start);
  add(path);
  std::string out;
  for (const std::string& part : parts) out += kPathSeparator + part;
  return out.empty() ? std::string(1, kPathSeparator) : out;
}

std::string ResolveName(Host& host, std::string_view path) {
  return ResolveAbsolute(host, FullPath(path));
}

std::string internal::ResolveMissingName(Host& host, std::string_view path,
                                         bool* parent_checked) {
  bool checked, missing;
  std::string resolved = ResolveMissing(host, FullPath(path), &checked, &missing);
  if (parent_checked != nullptr) *parent_checked = checked;
  return resolved;
}

bool SameDrive(Host& host, std::string_view a, std::string_view b) {
  struct stat sa, sb;
  if (::stat(ResolveName(host, a).c_str(), &sa) != 0) return false;
  if (::stat(ResolveName(host, b).c_str(), &sb) != 0) return false;
  return sa.st_dev == sb.st_dev;
}

bool MatchesDosPattern(std::string_view name, std::string_view pattern) {
  std::string_view name_base, name_ext, pattern_base, pattern_ext;
  SplitAtLastDot(name, &name_base, &name_ext);
  SplitAtLastDot(pattern, &pattern_base, &pattern_ext);
  return MatchPart(name_base, pattern_base) && MatchPart(name_ext, pattern_ext);
}

FindSearch::~FindSearch() { Close(); }

void FindSearch::Close() {
  if (dir_ != nullptr) {
    auto* state = static_cast<SearchState*>(dir_);
    if (state->dir != nullptr) ::closedir(state->dir);
    delete state;
    dir_ = nullptr;
  }
}

Failure FindSearch::First(std::string_view pattern,
                           std::uint8_t attribute_mask, FindEntry* entry) {
  return Begin(pattern, attribute_mask, entry, false);
}

Failure FindSearch::Begin(std::string_view pattern, std::uint8_t attribute_mask,
                          FindEntry* entry, bool tell_unreadable) {
  Close();
  Host& host = this->host();
  internal::PathCall call(host, pattern);
  std::size_t cut = pattern.rfind(kPathSeparator);
  std::string_view dir_part =
      cut == std::string_view::npos ? std::string_view() : pattern.substr(0, cut + 1);
  std::string_view name_part =
      cut == std::string_view::npos ? pattern : pattern.substr(cut + 1);
  std::string directory = ResolveName(host, dir_part);
  mask_ = attribute_mask;

  if (!HasWildcards(name_part)) {
    // A plain name: one look-up, no scan of a directory that may be large.
    bool missing;
    std::string path = ResolveAbsolute(host, Join(directory, name_part), &missing);
    if (missing) {
      // "NAME." names NAME, as on DOS.
      std::string_view plain = name_part;
      if (plain.find_first_not_of('.') != std::string_view::npos) {
        while (plain.back() == '.') plain.remove_suffix(1);
      }
      if (plain != name_part) path = ResolveAbsolute(host, Join(directory, plain), &missing);
    }
    std::uint8_t attributes = 0;
    if (name_part.empty() || missing || GetAttributes(host, path, &attributes) != kNoError) {
      struct stat st;
      bool dir_ok = ::stat(directory.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
      return internal::Fail(host, dir_ok ? kNoMoreFiles : kPathNotFound);
    }
    if (!WithinMask(attributes & (kAttrDirectory | kAttrHidden), mask_)) {
      return internal::Fail(host, kNoMoreFiles);
    }
    entry->name = path.substr(path.rfind(kPathSeparator) + 1);
    entry->attributes = attributes & (kAttrDirectory | kAttrHidden);
    return {};
  }

  if (Failure fault = internal::InjectedListingFault(host); fault.failed()) return fault;
  internal::DirectoryStamp stamp = internal::StampOf(directory);
  DIR* d = ::opendir(directory.c_str());
  if (d == nullptr) {
    int saved = errno;
    bool missing = !tell_unreadable || saved == ENOENT || saved == ENOTDIR;
    return internal::Fail(host, missing ? kPathNotFound : DosErrorFromErrno(saved), saved);
  }
  dir_ = new SearchState{&host, d, directory, stamp};
  pattern_ = std::string(name_part);
  return Next(entry);
}

Failure FindSearch::Next(FindEntry* entry) {
  auto* state = static_cast<SearchState*>(dir_);
  if (state == nullptr) return internal::Fail(host(), kNoMoreFiles);
  Host& host = *state->host;
  // A listing that breaks off names the search, as its First does.
  std::string searched = Join(state->directory, pattern_);
  internal::PathCall call(host, searched);
  if (Failure fault = internal::InjectedListingFault(host); fault.failed()) {
    Close();
    return fault;
  }
  for (;;) {
    errno = 0;  // readdir tells its end from its failure only so
    dirent* e = ::readdir(state->dir);
    if (e == nullptr) break;
    state->lower_case_seen =
        state->lower_case_seen || internal::HasLowerCaseLetter(e->d_name);
    if (!MatchesDosPattern(e->d_name, pattern_)) continue;
    std::uint8_t attributes = 0;
    if (!CheapAttributes(state->directory, e, &attributes)) continue;
    if (!WithinMask(attributes, mask_)) continue;
    entry->name = e->d_name;
    entry->attributes = attributes;
    return {};
  }
  // The whole directory has been read: what it holds is known. A listing
  // that broke off is no end of the directory: the caller must not take
  // what it saw for all there is.
  int failed = errno;
  if (failed == 0) {
    host.names().RememberListing(state->directory, state->stamp, state->lower_case_seen);
  }
  Close();
  if (failed != 0) return internal::Fail(host, DosErrorFromErrno(failed), failed);
  return internal::Fail(host, kNoMoreFiles);
}

}  // namespace platform
