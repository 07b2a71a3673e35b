// Path analysis as a canonicalisation: the directory part and any trailing
// dot reference resolved, the name looked up case-blind, the attributes of
// what was found folded into the flags.
#include "launcher/path_analysis.h"

#include <algorithm>
#include <string>

#include "common/text.h"
#include "platform/platform.h"

namespace {

constexpr char kSeparator = platform::kPathSeparator;
constexpr std::size_t kMaxDirectoryPart = 66;

struct Analysis {
  std::string directory;  // ends in the separator
  std::string name;       // name and extension, as written or as found
  std::uint16_t flags = 0;
};

std::string WithSeparator(std::string path) {
  if (path.empty() || path.back() != kSeparator) path += kSeparator;
  return path;
}

void SetAttributes(std::uint16_t* flags, std::uint8_t attributes) {
  *flags = static_cast<std::uint16_t>((*flags & 0x00FF) | ((attributes & 0x7F) << 8));
}

// The relative directory a run of dots names: "." itself, ".." the parent,
// and one more level up for every further dot.
std::string DotsAsDirectory(std::string_view dots) {
  std::string relative = ".";
  relative += kSeparator;
  for (std::size_t level = 1; level < dots.size(); ++level) {
    relative += "..";
    relative += kSeparator;
  }
  return relative;
}

// Steps that read only the text: directory part, dot reference, name.
std::int16_t SplitPath(std::string_view path, Analysis* a) {
  std::size_t cut = path.size();
  while (cut > 0 && !platform::IsPathDelimiter(path[cut - 1])) --cut;
  std::string_view rest = path.substr(cut);
  if (cut > 0) {
    if (cut > kMaxDirectoryPart) return -5;
    a->directory = path.substr(0, cut);
    a->flags |= kPathDirectoryPart;
  }
  if (rest == "." || rest.starts_with("..")) {
    if (rest.find_first_not_of('.') != std::string_view::npos) return -3;
    // The dots and their separator, as the path writes them.
    if (cut + rest.size() + 1 > kMaxDirectoryPart) return -5;
    a->directory += DotsAsDirectory(rest);
    a->flags |= kPathDirectoryPart;
    return 0;
  }
  std::size_t dot = rest.find('.');
  if (std::min(dot, rest.size()) > 0) a->flags |= kPathName;
  if (dot != std::string_view::npos) a->flags |= kPathExtension;
  if (rest.find_first_of("*?") != std::string_view::npos) a->flags |= kPathWildcard;
  a->name = rest;
  return 0;
}

// The directory as the file system has it; -2 when it is not one.
std::int16_t ResolveDirectory(platform::Host& host, Analysis* a) {
  std::string full = platform::FullPath(a->directory);
  std::uint8_t attributes = 0;
  if (platform::GetAttributes(host, full, &attributes) != platform::kNoError ||
      (attributes & platform::kAttrDirectory) == 0) {
    return -2;
  }
  a->directory = WithSeparator(platform::ResolveName(host, full));
  return 0;
}

// What the directory itself, or the name in it, turns out to be.
std::int16_t LookUp(platform::Host& host, Analysis* a) {
  std::uint8_t attributes = 0;
  if (a->name.empty()) {
    a->flags |= kPathIsDirectory;
    if (a->directory.size() == 1) return 0;  // the root: no attributes
    std::string directory = a->directory.substr(0, a->directory.size() - 1);
    if (platform::GetAttributes(host, directory, &attributes) != platform::kNoError) return -2;
    SetAttributes(&a->flags, attributes);
    return 0;
  }
  platform::FindSearch search(host);
  platform::FindEntry found;
  constexpr std::uint8_t kMask =
      platform::kAttrHidden | platform::kAttrSystem | platform::kAttrDirectory;
  if (search.First(a->directory + a->name, kMask, &found) != platform::kNoError) return 0;
  if (platform::GetAttributes(host, a->directory + found.name, &attributes) != platform::kNoError) {
    return 0;
  }
  if ((attributes & platform::kAttrDirectory) != 0) {
    a->directory += found.name + kSeparator;
    a->name.clear();
    a->flags = static_cast<std::uint16_t>((a->flags & ~(kPathName | kPathExtension)) |
                                          kPathDirectoryPart);
  } else {
    a->name = found.name;
    a->flags |= kPathExistingFile;
  }
  SetAttributes(&a->flags, attributes);
  return 0;
}

std::int16_t Analyse(platform::Host& host, std::string_view path, Analysis* a) {
  a->directory = WithSeparator(platform::CurrentDirectory());
  if (std::int16_t error = SplitPath(SkipBlanksAndTabs(path), a)) return error;
  if ((a->flags & kPathDirectoryPart) != 0) {
    if (std::int16_t error = ResolveDirectory(host, a)) return error;
  }
  if ((a->flags & kPathWildcard) == 0) {
    if (std::int16_t error = LookUp(host, a)) return error;
  }
  if (a->directory.size() + a->name.size() > Text::kCapacity) return -5;
  return static_cast<std::int16_t>(a->flags);
}

}  // namespace

std::int16_t AnalysePath(platform::Host& host, std::string_view path, Text* full_path) {
  Analysis analysis;
  std::int16_t result = Analyse(host, path, &analysis);
  *full_path = result < 0 ? std::string() : analysis.directory + analysis.name;
  return result;
}
