// The output directory's names, listed once and kept current.
#include "packaging/directory_names.h"

#include "common/text.h"

namespace {

// Keeps one directory listing in memory and answers name look-ups from it, so that the disk is
// read in List alone. Added and Removed edit the held entries after a change on disk; both go
// through Find, so the three agree on which spelling a name stands for.
bool SameName(std::string_view a, std::string_view b) { return UpperCase(a) == UpperCase(b); }

}  // namespace

platform::Failure DirectoryNames::List(platform::Host& host, std::string_view directory) {
  entries_.clear();
  listed_ = false;
  platform::Failure failure = platform::ListDirectory(
      host, std::string(directory) + "*.*", platform::kAttrHidden | platform::kAttrDirectory,
      &entries_);
  if (failure.failed()) {
    entries_.clear();
    return failure;
  }
  listed_ = true;
  return {};
}

std::string DirectoryNames::Find(std::string_view name) const {
  for (const platform::FindEntry& entry : entries_) {
    if (entry.name == name) return entry.name;
  }
  // A separate second pass, so that an exact match late in the list still wins: with news.zip
  // listed before NEWS.ZIP, asking for NEWS.ZIP gives the second.
  for (const platform::FindEntry& entry : entries_) {
    if (SameName(entry.name, name)) return entry.name;
  }
  return "";
}

std::vector<std::string> DirectoryNames::Files(std::string_view pattern) const {
  std::vector<std::string> names;
  for (const platform::FindEntry& entry : entries_) {
    if ((entry.attributes & (platform::kAttrDirectory | platform::kAttrHidden)) == 0 &&
        platform::MatchesDosPattern(entry.name, pattern)) {
      names.push_back(entry.name);
    }
  }
  return names;
}

void DirectoryNames::Added(std::string_view name) {
  // Just the exact spelling counts as present: NEWS.ZIP added beside news.zip gets an entry of its
  // own.
  if (Find(name) == name) return;
  std::uint8_t attributes = name.size() > 1 && name[0] == '.' ? platform::kAttrHidden : 0;
  entries_.push_back({std::string(name), attributes});
}

void DirectoryNames::Removed(std::string_view name) {
  std::string spelled = Find(name);
  for (auto it = entries_.begin(); it != entries_.end(); ++it) {
    if (it->name == spelled) {
      entries_.erase(it);
      return;
    }
  }
}
