// File helpers over DOS patterns.
#include "common/files.h"

#include <string>
#include <vector>

#include "common/paths.h"
#include "common/text.h"
#include "platform/platform.h"

bool FileExists(std::string_view pattern) {
  if (pattern.empty()) return false;
  platform::FindSearch search;
  platform::FindEntry entry;
  return search.First(pattern, platform::kAttrAny, &entry) == platform::kNoError;
}

bool DeleteFiles(std::string_view pattern) {
  std::string directory(DirectoryPart(pattern));
  std::vector<std::string> names;
  platform::FindSearch search;
  platform::FindEntry entry;
  for (auto result = search.First(pattern, 0, &entry);
       result == platform::kNoError; result = search.Next(&entry)) {
    names.push_back(entry.name);
  }
  return platform::DeleteFilesIn(directory, names) == platform::kNoError;
}

PathText FindPackedFile(std::string_view base) {
  std::string pattern(base);
  pattern += ".*";
  platform::FindSearch search;
  platform::FindEntry entry;
  for (auto result = search.First(pattern, platform::kAttrAny, &entry);
       result == platform::kNoError; result = search.Next(&entry)) {
    if (entry.attributes & platform::kAttrDirectory) continue;
    std::size_t dot = entry.name.rfind('.');
    if (dot != std::string::npos && UpperText(entry.name.substr(dot)) == ".TIC") {
      continue;
    }
    return entry.name;
  }
  return std::string(base) + ".???";
}

bool RenamedAllTheSame(std::string_view from, std::string_view to) {
  std::uint8_t attributes = 0;
  return platform::GetAttributes(from, &attributes) != platform::kNoError &&
         platform::GetAttributes(to, &attributes) == platform::kNoError;
}

bool DeleteOwnFile(std::string_view path) {
  if (platform::DeleteFile(path) == platform::kNoError) return true;
  // Only a read-only file is worth a second try; the attribute goes first.
  std::uint8_t attributes = 0;
  if (platform::GetAttributes(path, &attributes) != platform::kNoError ||
      (attributes & platform::kAttrReadOnly) == 0) {
    return false;
  }
  platform::SetReadOnly(path, false);
  return platform::DeleteFile(path) == platform::kNoError;
}

bool DeleteDirectoryWithFiles(std::string_view directory) {
  std::string prefix(directory);
  prefix += platform::kPathSeparator;
  std::vector<platform::FindEntry> entries;
  platform::ListDirectory(prefix + "*.*", platform::kAttrHidden, &entries);
  for (const platform::FindEntry& entry : entries) DeleteOwnFile(prefix + entry.name);
  return platform::RemoveDirectory(directory) == platform::kNoError;
}
