// DEXTAL: lists the CRC-32 of every file matching a file specification, as
// a TIC file's "CRC " line carries it, so that announced checksums can be
// checked by hand.
#include <string>
#include <string_view>
#include <vector>

#include "packaging/crc32/crc32.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "tools/dextal/file_spec.h"

namespace {

constexpr std::size_t kNameColumn = 12;

void WriteHeading(platform::Host& host) {
  platform::ConsoleWriteLine(host, "Filename        CRC32");
  platform::ConsoleWriteLine(host, std::string(12, '\xCD') + "    " + std::string(8, '\xCD'));
}

bool IsListed(const platform::FindEntry& entry) {
  if ((entry.attributes & platform::kAttrDirectory) != 0) return false;
  return entry.name != "." && entry.name != "..";
}

// The listing's lines go to the console a few KiB at a time: a console
// write per file would cost as much as checking a small file.
constexpr std::size_t kListingChunk = 4096;

void ListFile(platform::Host& host, const std::string& directory, const std::string& name,
              std::string* listing) {
  std::size_t start = listing->size();
  *listing += name;
  if (listing->size() - start < kNameColumn) listing->resize(start + kNameColumn, ' ');
  *listing += " .. ";
  *listing += FileCrc32(host, directory + name).view();
  *listing += "\r\n";
  if (listing->size() >= kListingChunk) {
    platform::ConsoleWrite(host, *listing);
    listing->clear();
  }
}

void ListMatches(platform::Host& host, const FileSpec& spec) {
  platform::FindSearch search(host);
  platform::FindEntry entry;
  std::string listing;
  for (platform::DosError error = search.First(spec.pattern, platform::kAttrAny, &entry);
       error == platform::kNoError; error = search.Next(&entry)) {
    if (IsListed(entry)) ListFile(host, spec.directory, entry.name, &listing);
  }
  platform::ConsoleWrite(host, listing);
}

}  // namespace

int main(int argc, char** argv) {
  platform::Host host(argc, argv);
  platform::ConsoleWriteLine(
      host, "Talvorn/DEXTAL utility - lists the CRC-32 of files as TIC files carry it.");
  platform::ConsoleWriteLine(host, "");
  const std::vector<std::string>& parameters = platform::CommandLineParameters(host);
  if (parameters.empty()) {
    platform::ConsoleWriteLine(host, "Syntax: DEXTAL <FileSpec>");
    return 0;
  }
  WriteHeading(host);
  ListMatches(host, SplitSpec(parameters.front()));
  return 0;
}
