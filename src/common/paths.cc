// Path helpers on top of the platform's full-path expansion.
#include "common/paths.h"

#include "platform/platform.h"

std::string WithBackslash(std::string_view path) {
  std::string full = platform::FullPath(path);
  if (full.empty() || !platform::IsPathDelimiter(full.back())) {
    full += platform::kPathSeparator;
  }
  return full;
}

std::string_view DirectoryPart(std::string_view path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (platform::IsPathDelimiter(path[i - 1])) return path.substr(0, i);
  }
  return {};
}

ShortString<12> FileNamePart(std::string_view path) {
  std::string_view leaf = path.substr(DirectoryPart(path).size());
  std::size_t dot = leaf.find('.');
  std::string_view name = leaf.substr(0, dot);
  std::string out(name.substr(0, 8));
  if (dot != std::string_view::npos) out += leaf.substr(dot, 4);
  return out;
}

ShortString<79> HomeDirectory(std::string_view name) {
  Text value = platform::EnvironmentValue(name);
  if (value.empty()) {
    std::string program = platform::ProgramPath();
    value = DirectoryPart(program);
  }
  std::string home = WithBackslash(value.view());
  if (home.size() > ShortString<79>::kCapacity) return {};
  return home;
}

bool DirectoryExists(std::string_view path) {
  std::string full = WithBackslash(path);
  if (full.size() == 1) return true;  // the root of the drive
  full.pop_back();
  std::uint8_t attributes = 0;
  return platform::GetAttributes(full, &attributes) == platform::kNoError &&
         (attributes & platform::kAttrDirectory) != 0;
}

void MakeDirectoryPath(std::string_view path) {
  if (path.empty()) return;
  if (platform::MakeDirectory(path) != platform::kPathNotFound) return;
  std::string_view parent = DirectoryPart(path);
  if (parent.empty()) return;
  std::string_view last = path.substr(parent.size()).substr(0, 12);
  parent.remove_suffix(1);
  if (parent.empty()) return;  // the root always exists
  MakeDirectoryPath(parent);
  std::string again(parent);
  again += platform::kPathSeparator;
  again += last;
  platform::MakeDirectory(again);
}
