// Work directories.
#include "intake/work_directory.h"

#include <map>

#include "common/exit_codes.h"
#include "common/paths.h"
#include "config/settings.h"
#include "intake/text_appends.h"
#include "platform/platform.h"
#include "runlog/run_log.h"

namespace {

// One entry per work directory met in this run, so one per group at most.
std::map<std::string, bool>& UpperCaseOnlyDirectories() {
  static std::map<std::string, bool> known;
  return known;
}

bool HasLowerCaseLetter(std::string_view name) {
  for (char c : name) {
    if (c >= 'a' && c <= 'z') return true;
  }
  return false;
}

// A directory that cannot be listed counts as holding lower-case names.
bool ListsOnlyUpperCaseNames(const std::string& directory) {
  platform::FindSearch search;
  platform::FindEntry entry;
  platform::DosError result =
      search.First(InDirectory(directory, "*.*"), platform::kAttrAny, &entry);
  for (; result == platform::kNoError; result = search.Next(&entry)) {
    if (HasLowerCaseLetter(entry.name)) return false;
  }
  return result == platform::kNoMoreFiles;
}

}  // namespace

std::string InDirectory(const std::string& directory, std::string_view name) {
  std::string path = directory;
  path += platform::kPathSeparator;
  path += name;
  return path;
}

bool EntryExists(const std::string& path) {
  std::uint8_t attributes = 0;
  return platform::GetAttributes(path, &attributes) == platform::kNoError;
}

void PrepareWorkDirectory(const std::string& directory, std::string_view description) {
  std::string descript = InDirectory(directory, "DESCRIPT.ION");
  if (!DirectoryExists(directory)) {
    if (platform::MakeDirectory(directory) != platform::kNoError) {
      LogLine(0, "Couldn't create TmpDir");
      platform::EndProgram(kExitNoWorkDirectory);
    }
    UpperCaseOnlyDirectories()[directory] = true;
    if (Settings.Make4Dos) {
      AppendDescription(descript, "CONTENTS.LST", "FAQ file descriptions");
      AppendDescription(descript, "DESCRIPT.ION", "4DOS description file");
    }
  }
  std::string diz = InDirectory(directory, "FILE_ID.DIZ");
  if (Settings.MakeDiz && !EntryExists(diz)) {
    WriteDizText(diz, description);
    if (Settings.Make4Dos) {
      AppendDescription(descript, "FILE_ID.DIZ", "Archive description file");
    }
  }
}

bool HoldsOnlyUpperCaseNames(const std::string& directory) {
  auto [at, is_new] = UpperCaseOnlyDirectories().try_emplace(directory, false);
  if (is_new) at->second = ListsOnlyUpperCaseNames(directory);
  return at->second;
}
