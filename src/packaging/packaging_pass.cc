// The packaging pass.
#include "packaging/packaging_pass.h"

#include "common/files.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/types.h"
#include "config/run_context.h"
#include "config/settings.h"
#include "intake/extract_list.h"
#include "intake/people_text.h"
#include "intake/text_appends.h"
#include "intake/work_directory.h"
#include "packaging/contents_list.h"
#include "packaging/description_file.h"
#include "packaging/group_package.h"
#include "packaging/tic_file.h"
#include "packaging/work_removal.h"
#include "platform/platform.h"
#include "runlog/host_failure.h"
#include "runlog/run_log.h"

namespace {

// kRunEnds: the run cannot go on (PackSummary::end); nothing more is done.
enum class GroupEnd { kPacked, kFailed, kLeftAlone, kRunEnds };

bool AddDescriptionEntries(const ExtractEntry& entry, std::string_view group,
                           const std::string& archive) {
  std::string descript = entry.Path + "DESCRIPT.ION";
  std::vector<DescriptionEntry> entries{
      {archive, ForPeople(ProcessRunContext().settings, entry.Description)}};
  if (Settings.MakeTick) {
    entries.push_back({std::string(group) + ".TIC", "TIC-file for " + archive});
  }
  if (!SetDescriptions(descript, entries)) {
    LogLine(1, "Couldn't add the entries of " + archive + " to " + descript + ": " +
                   LastFailureReason());
    return false;
  }
  return true;
}

bool Announce(const ExtractEntry& entry, std::string_view group, const GroupPackage& package) {
  if (Settings.Make4Dos && !AddDescriptionEntries(entry, group, package.archive)) return false;
  if (!Settings.MakeTick) return true;
  return WriteTicFile(entry.Path, group,
                      AnnouncedTicValues(entry.Path, package.archive, package.crc, package.bytes,
                                         ForPeople(ProcessRunContext().settings, entry.Description),
                                         entry.TickNode, entry.TickArea, entry.TickPw));
}

GroupEnd PackGroup(std::string_view group, PackSummary* summary) {
  std::string work = WorkDirectoryPath(ProcessRunContext().settings, group);
  if (!LooksLikeWorkDirectory(work)) {
    LogLine(1, "Not a work directory of Talvorn, left alone: " + work);
    return GroupEnd::kLeftAlone;
  }
  ExtractEntry entry;
  summary->end = GroupEntry(group, &entry);
  if (summary->end) return GroupEnd::kRunEnds;
  // A directory that cannot be made shows as the output directory that
  // cannot be listed.
  if (!DirectoryExists(entry.Path)) MakeDirectoryPath(entry.Path);
  summary->output_directories.push_back(entry.Path.str());

  GroupPackage package = BuildGroupPackage(group, entry.Path);
  summary->end = package.end;
  if (summary->end) return GroupEnd::kRunEnds;
  if (!package.packed) return GroupEnd::kFailed;
  if (!Announce(entry, group, package)) {
    UndoGroupPackage(group, entry.Path, package);
    LogLine(1, "Couldn't announce " + std::string(group) + "; it is packed again next run.");
    return GroupEnd::kFailed;
  }
  if (!FinishGroupPackage(group, entry.Path, package)) return GroupEnd::kFailed;
  LogLine(3, "Packed " + std::string(group) + " into " + package.archive + ": " +
                 IntToText(package.files) + " files, " + std::to_string(package.bytes) +
                 " bytes, CRC " + package.crc);
  return GroupEnd::kPacked;
}

}  // namespace

RunEndOrNone GroupEntry(std::string_view group, ExtractEntry* entry) {
  *entry = ExtractEntry{};
  entry->Path = Settings.OutPath;
  entry->TickArea = Settings.TickArea;
  entry->TickPw = Settings.TickPw;
  entry->TickNode = Settings.TickNode;
  SharedReadBuffer buffer;
  return ReadExtractEntry(ProcessRunContext(), buffer, group, entry);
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

std::string PackSummaryLine(const PackSummary& summary) {
  return "Packed " + IntToText(summary.packed) + " groups, " + IntToText(summary.failed) +
         " failed, " + IntToText(summary.left_alone) + " left alone.";
}

PackSummary PackAllGroups() {
  PackSummary summary;
  SweepRemovedWorkDirectories();
  for (const std::string& group : WorkDirectoryNames()) {
    switch (PackGroup(group, &summary)) {
      case GroupEnd::kPacked: ++summary.packed; break;
      case GroupEnd::kFailed: ++summary.failed; Run.Incomplete = true; break;
      case GroupEnd::kLeftAlone: ++summary.left_alone; break;
      case GroupEnd::kRunEnds: return summary;
    }
  }
  return summary;
}
