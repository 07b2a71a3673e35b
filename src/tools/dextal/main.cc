// DEXTAL: lists the CRC-32 of every file matching a file specification, as
// a TIC file's "CRC " line carries it, so that announced checksums can be
// checked by hand.
#include <string>
#include <string_view>
#include <vector>

#include "packaging/crc32/crc32.h"
#include "platform/platform.h"
#include "tools/dextal/file_spec.h"

namespace {

constexpr std::size_t kNameColumn = 12;

void WriteHeading() {
  platform::ConsoleWriteLine("Filename        CRC32");
  platform::ConsoleWriteLine(std::string(12, '\xCD') + "    " + std::string(8, '\xCD'));
}

bool IsListed(const platform::FindEntry& entry) {
  if ((entry.attributes & platform::kAttrDirectory) != 0) return false;
  return entry.name != "." && entry.name != "..";
}

void ListFile(const std::string& directory, const std::string& name) {
  std::string line = name;
  if (line.size() < kNameColumn) line.resize(kNameColumn, ' ');
  line += " .. ";
  line += FileCrc32(directory + name).view();
  platform::ConsoleWriteLine(line);
}

void ListMatches(const FileSpec& spec) {
  platform::FindSearch search;
  platform::FindEntry entry;
  for (platform::DosError error = search.First(spec.pattern, platform::kAttrAny, &entry);
       error == platform::kNoError; error = search.Next(&entry)) {
    if (IsListed(entry)) ListFile(spec.directory, entry.name);
  }
}

}  // namespace

int main(int argc, char** argv) {
  platform::SetCommandLine(argc, argv);
  platform::ConsoleWriteLine("Talvorn/DEXTAL utility - lists the CRC-32 of files as TIC files carry it.");
  platform::ConsoleWriteLine("");
  const std::vector<std::string>& parameters = platform::CommandLineParameters();
  if (parameters.empty()) {
    platform::ConsoleWriteLine("Syntax: DEXTAL <FileSpec>");
    return 0;
  }
  WriteHeading();
  ListMatches(SplitSpec(parameters.front()));
  return 0;
}
