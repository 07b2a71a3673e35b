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

PathText FileNamePart(std::string_view path) {
  return std::string(path.substr(DirectoryPart(path).size()));
}

PathText HomeDirectory(platform::Host& host, std::string_view name) {
  std::string value = platform::EnvironmentValue(host, name);
  if (value.empty()) value = DirectoryPart(platform::ProgramPath(host));
  if (value.size() > kLongestPath) return {};
  return WithBackslash(value);
}

std::string ArgumentPath(std::string_view path) {
  if (path.find_first_of(" \t") == std::string_view::npos) return std::string(path);
  std::string quoted = "\"";
  quoted += path;
  quoted += '"';
  return quoted;
}

std::string InHomeDirectory(std::string_view home_dir, std::string_view name) {
  if (!name.empty() && platform::IsPathDelimiter(name.front())) return std::string(name);
  std::string path(home_dir);
  path += name;
  return path;
}

bool DirectoryExists(platform::Host& host, std::string_view path) {
  std::string full = WithBackslash(path);
  if (full.size() == 1) return true;  // the root of the drive
  full.pop_back();
  std::uint8_t attributes = 0;
  return platform::GetAttributes(host, full, &attributes) == platform::kNoError &&
         (attributes & platform::kAttrDirectory) != 0;
}

void MakeDirectoryPath(platform::Host& host, std::string_view path) {
  if (path.empty()) return;
  if (platform::MakeDirectory(host, path) != platform::kPathNotFound) return;
  std::string_view parent = DirectoryPart(path);
  if (parent.empty()) return;
  // The last component whole: cut, the directory made would be another.
  std::string_view last = path.substr(parent.size());
  parent.remove_suffix(1);
  if (parent.empty()) return;  // the root always exists
  MakeDirectoryPath(host, parent);
  std::string again(parent);
  again += platform::kPathSeparator;
  again += last;
  platform::MakeDirectory(host, again);
}
