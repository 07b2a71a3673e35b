// Removing finished work directories.
#include "packaging/work_removal.h"

#include <vector>

#include "common/files.h"
#include "config/run_context.h"
#include "config/settings.h"
#include "intake/work_directory.h"
#include "platform/platform.h"
#include "runlog/host_failure.h"
#include "runlog/run_log.h"

namespace {


void DeleteRemovedDirectory(const std::string& directory) {
  if (!DeleteDirectoryWithFiles(directory)) {
    LogLine(1, "Couldn't remove " + directory + ": " + LastFailureReason());
  }
}

}  // namespace

std::string RemovedWorkDirectoryPath(std::string_view group) {
  return Settings.TmpPath + "!" + std::string(group) + ".DEL";
}

bool RemoveWorkDirectory(std::string_view group) {
  std::string removed = RemovedWorkDirectoryPath(group);
  if (EntryExists(removed)) DeleteRemovedDirectory(removed);
  std::string work = WorkDirectoryPath(ProcessRunContext().settings, group);
  if (platform::RenameFile(work, removed) != platform::kNoError &&
      !RenamedAllTheSame(work, removed)) {
    LogLine(1, "Couldn't remove the work directory " + work + ": " + LastFailureReason());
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
