// PARVOSET's work: moves every file of one directory into another on the
// same drive, naming each after the next free message number there. Files
// are renamed, never copied; the numbering continues above the highest
// number name found in the target.
#include "tools/parvoset/renumber.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/paths.h"
#include "platform/platform.h"
#include "spool/spool_lock.h"
#include "spool/spool_numbers.h"

namespace {

constexpr std::size_t kPathWidth = 79;
// Another PARVOSET is moving files into the same spool.
constexpr int kExitLocked = 5;

// The full path with the closing separator in the host's spelling, so a
// path typed in another case or relative to here names the same directory.
std::string ExpandPath(platform::Host& host, std::string_view path) {
  return WithBackslash(platform::ResolveName(host, path));
}

// The nearest directory at or above `path` that exists: the drive of a
// path not yet made is the file system that would hold it.
std::string ExistingAncestor(platform::Host& host, std::string path) {
  while (path.size() > 1 && !DirectoryExists(host, path)) {
    path.pop_back();
    path = std::string(DirectoryPart(path));
  }
  return path;
}

bool OnSameDrive(platform::Host& host, const std::string& from, const std::string& to) {
  return platform::SameDrive(host, ExistingAncestor(host, from), ExistingAncestor(host, to));
}

// Every entry but directories, in directory order. Taken before the first
// rename, so that a file moved within the same directory is not met again.
std::vector<std::string> FilesToMove(platform::Host& host, const std::string& from_path) {
  std::vector<std::string> names;
  platform::FindSearch search(host);
  platform::FindEntry entry;
  for (platform::DosError error = search.First(from_path + "*.*", platform::kAttrAny, &entry);
       error == platform::kNoError; error = search.Next(&entry)) {
    if ((entry.attributes & platform::kAttrDirectory) == 0) names.push_back(entry.name);
  }
  return names;
}

void WriteProgress(platform::Host& host, const std::string& name, const std::string& number) {
  std::string line = name;
  if (line.size() < 12) line.resize(12, ' ');
  platform::ConsoleWrite(host, line + " -> " + number + "\r");
}

int MoveFiles(platform::Host& host, const std::string& from_path, const std::string& to_path) {
  std::int64_t next = spool::HighestNumber(host, to_path) + 1;
  platform::ConsoleWriteLine(host, "Highest: " + std::to_string(next - 1));
  for (const std::string& name : FilesToMove(host, from_path)) {
    std::string number = std::to_string(next);
    platform::DosError error = platform::RenameFile(host, from_path + name, to_path + number);
    if (error != platform::kNoError) {
      platform::ConsoleWriteLine(host, "I/O error renaming files: " + std::to_string(error) +
                                           ". Aborting...");
      platform::ConsoleWriteLine(host, "From: " + from_path + name);
      platform::ConsoleWriteLine(host, "To:   " + to_path + number);
      return 1;
    }
    WriteProgress(host, name, number);
    ++next;
  }
  platform::ConsoleWriteLine(host, "");
  platform::ConsoleWriteLine(host, "Ready..");
  return 0;
}

bool FitsPathField(platform::Host& host, const std::string& path) {
  if (path.size() <= kPathWidth) return true;
  platform::ConsoleWriteLine(
      host, "PARVOSET ERROR: The full path is longer than 79 characters: " + path);
  return false;
}

}  // namespace

int RunParvoset(platform::Host& host, const std::vector<std::string>& parameters) {
  if (parameters.empty()) {
    platform::ConsoleWriteLine(host, "PARVOSET <FromPath> <ToPath>");
    return 0;
  }
  std::string from_path = ExpandPath(host, parameters[0]);
  std::string to_path = ExpandPath(host, parameters.size() > 1 ? parameters[1] : "");
  if (!FitsPathField(host, from_path) || !FitsPathField(host, to_path)) return 1;
  platform::ConsoleWriteLine(host, "From: " + from_path);
  platform::ConsoleWriteLine(host, "To:   " + to_path);
  if (!OnSameDrive(host, from_path, to_path)) {
    platform::ConsoleWriteLine(host, "PARVOSET ERROR: The two paths should be on the same drive.");
    return 1;
  }
  // Two moves into one spool, or a move and a fetch, would both count on
  // from the same highest number. A missing target is left to the first
  // rename, which names it.
  spool::SpoolLock lock(host);
  if (lock.Take(to_path) == spool::SpoolLock::Result::kHeld) {
    std::string line = "PARVOSET ERROR: Another PARVOSET is moving files into " + to_path +
                       ". Nothing was moved.";
    platform::ConsoleWriteLine(host, line);
    platform::ErrorWriteLine(host, line);
    return kExitLocked;
  }
  return MoveFiles(host, from_path, to_path);
}

