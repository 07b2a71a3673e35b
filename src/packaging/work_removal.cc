// Removing finished work directories.
#include "packaging/work_removal.h"

#include <vector>

#include "common/files.h"
#include "intake/work_directory.h"
#include "platform/platform.h"
#include "runlog/host_failure.h"

namespace {

void DeleteRemovedDirectory(platform::Host& host, RunLog& log, const std::string& directory) {
  if (!DeleteDirectoryWithFiles(host, directory)) {
    log.LogLine(1, "Couldn't remove " + directory + ": " + LastFailureReason(host));
  }
}

}  // namespace

std::string RemovedWorkDirectoryPath(const RunSettings& settings, std::string_view group) {
  return settings.TmpPath + "!" + std::string(group) + ".DEL";
}

bool RemoveWorkDirectory(platform::Host& host, const RunSettings& settings, RunLog& log,
                         std::string_view group) {
  std::string removed = RemovedWorkDirectoryPath(settings, group);
  if (EntryExists(host, removed)) DeleteRemovedDirectory(host, log, removed);
  if (platform::RenameFile(host, WorkDirectoryPath(settings, group), removed) !=
          platform::kNoError &&
      !RenamedAllTheSame(host, WorkDirectoryPath(settings, group), removed)) {
    log.LogLine(1, "Couldn't remove the work directory " + WorkDirectoryPath(settings, group) +
                       ": " + LastFailureReason(host));
    return false;
  }
  DeleteRemovedDirectory(host, log, removed);
  return true;
}

void SweepRemovedWorkDirectories(platform::Host& host, const RunSettings& settings, RunLog& log) {
  // Removals cut short, and new work directories never renamed into place:
  // filing is over when packing starts.
  for (const char* pattern : {"!*.DEL", "!*.NEW"}) {
    std::vector<platform::FindEntry> entries;
    platform::ListDirectory(host, settings.TmpPath + pattern, platform::kAttrDirectory, &entries);
    for (const platform::FindEntry& entry : entries) {
      if (entry.attributes & platform::kAttrDirectory) {
        DeleteRemovedDirectory(host, log, settings.TmpPath + entry.name);
      }
    }
  }
}
