// Removing finished work directories.
#include "packaging/work_removal.h"

#include <vector>

#include "common/files.h"
#include "config/settings.h"
#include "intake/work_directory.h"
#include "platform/platform.h"
#include "runlog/host_failure.h"
#include "runlog/run_log.h"

namespace {


void DeleteRemovedDirectory(const std::string& directory) {
  std::vector<platform::FindEntry> entries;
  platform::ListDirectory(directory + platform::kPathSeparator + "*.*",
                          platform::kAttrHidden, &entries);
  for (const platform::FindEntry& entry : entries) {
    std::string path = directory + platform::kPathSeparator + entry.name;
    platform::SetReadOnly(path, false);
    platform::DeleteFile(path);
  }
  if (platform::RemoveDirectory(directory) != platform::kNoError) {
    LogLine(1, "Couldn't remove " + directory + ": " + LastFailureReason());
  }
}

}  // namespace

std::string RemovedWorkDirectoryPath(std::string_view group) {
  return Settings.TmpPath + "!" + std::string(group) + ".DEL";
}

bool RemoveWorkDirectory(std::string_view group) {
  std::string removed = RemovedWorkDirectoryPath(group);
  std::uint8_t attributes = 0;
  if (platform::GetAttributes(removed, &attributes) == platform::kNoError) {
    DeleteRemovedDirectory(removed);
  }
  if (platform::RenameFile(WorkDirectoryPath(group), removed) != platform::kNoError &&
      !RenamedAllTheSame(WorkDirectoryPath(group), removed)) {
    LogLine(1, "Couldn't remove the work directory " + WorkDirectoryPath(group) + ": " +
                   LastFailureReason());
    return false;
  }
  DeleteRemovedDirectory(removed);
  return true;
}

void SweepRemovedWorkDirectories() {
  // Removals cut short, and new work directories never renamed into place:
  // filing is over when packing starts.
  for (const char* pattern : {"!*.DEL", "!*.NEW"}) {
    std::vector<platform::FindEntry> entries;
    platform::ListDirectory(Settings.TmpPath + pattern, platform::kAttrDirectory, &entries);
    for (const platform::FindEntry& entry : entries) {
      if (entry.attributes & platform::kAttrDirectory) {
        DeleteRemovedDirectory(Settings.TmpPath + entry.name);
      }
    }
  }
}
