// The packaging pass.
#include "packaging/packaging_pass.h"

#include "common/files.h"
#include "common/paths.h"
#include "config/settings.h"
#include "intake/extract_list.h"
#include "intake/text_appends.h"
#include "packaging/group_package.h"
#include "packaging/tic_file.h"
#include "platform/platform.h"

namespace {

void AddDescriptionEntries(const ExtractEntry& entry, std::string_view group) {
  std::string packed = FindPackedFile(ArchiveBase(entry.Path, group));
  std::string descript = entry.Path + "DESCRIPT.ION";
  AppendDescription(descript, packed, entry.Description);
  if (Settings.MakeTick) {
    AppendDescription(descript, std::string(group) + ".TIC", "TIC-file for " + packed);
  }
}

void PackGroup(std::string_view group) {
  ExtractEntry entry = GroupEntry(group);
  // A directory that cannot be made shows later, as a failing archiver.
  if (!DirectoryExists(entry.Path)) MakeDirectoryPath(entry.Path);

  BuildGroupPackage(group, entry.Path);
  if (Settings.Make4Dos) AddDescriptionEntries(entry, group);
  if (Settings.MakeTick) {
    WriteTicFile(entry.Path, group, entry.Description, entry.TickNode, entry.TickArea,
                 entry.TickPw);
  }
}

}  // namespace

ExtractEntry GroupEntry(std::string_view group) {
  ExtractEntry entry;
  entry.Path = Settings.OutPath;
  entry.TickArea = Settings.TickArea;
  entry.TickPw = Settings.TickPw;
  entry.TickNode = Settings.TickNode;
  ReadExtractEntry(group, &entry);
  return entry;
}

std::vector<std::string> WorkDirectoryNames() {
  std::vector<std::string> names;
  platform::FindSearch search;
  platform::FindEntry entry;
  for (auto result = search.First(Settings.TmpPath + "*.", platform::kAttrDirectory, &entry);
       result == platform::kNoError; result = search.Next(&entry)) {
    if ((entry.attributes & platform::kAttrDirectory) && !entry.name.starts_with('.')) {
      names.push_back(entry.name);
    }
  }
  return names;
}

void PackAllGroups() {
  for (const std::string& group : WorkDirectoryNames()) PackGroup(group);
}
