// The packaging pass.
#include "packaging/packaging_pass.h"

#include <algorithm>
#include <optional>

#include "common/files.h"
#include "common/paths.h"
#include "common/text.h"
#include "intake/extract_list.h"
#include "intake/people_text.h"
#include "intake/read_buffer.h"
#include "intake/text_appends.h"
#include "intake/work_directory.h"
#include "packaging/contents_list.h"
#include "packaging/description_file.h"
#include "packaging/directory_names.h"
#include "packaging/group_package.h"
#include "packaging/tic_file.h"
#include "packaging/work_removal.h"
#include "platform/platform.h"
#include "runlog/host_failure.h"

RunEndOrNone GroupEntry(RunContext& context, SharedReadBuffer& buffer, std::string_view group,
                        ExtractEntry* entry) {
  *entry = GroupDefaults(context.settings);
  return ReadExtractEntry(context, buffer, group, entry);
}

bool WorkDirectoryNames(RunContext& context, std::vector<std::string>* names,
                        platform::Failure* failure) {
  platform::Host& host = context.host;
  const RunSettings& settings = context.settings;
  names->clear();
  std::vector<platform::FindEntry> entries;
  platform::Failure error =
      platform::ListDirectory(host, settings.TmpPath + "*.", platform::kAttrDirectory, &entries);
  // A TMPPATH that is not there holds no work directory.
  if (error == platform::kPathNotFound && !EntryExists(host, settings.TmpPath)) return true;
  if (error.failed()) {
    if (failure != nullptr) *failure = std::move(error);
    return false;
  }
  for (const platform::FindEntry& entry : entries) {
    if ((entry.attributes & platform::kAttrDirectory) && !entry.name.starts_with('.')) {
      names->push_back(entry.name);
    }
  }
  return true;
}

std::string PackSummaryLine(const PackSummary& summary) {
  return "Packed " + IntToText(summary.packed) + " groups, " + IntToText(summary.failed) +
         " failed, " + IntToText(summary.left_alone) + " left alone.";
}

PackSummary PackAllGroups(RunContext& context, SharedReadBuffer& buffer) {
  return GroupPacker(context, buffer).PackAll();
}

std::vector<DescriptionEntry> GroupPacker::DescriptionEntries(const ExtractEntry& entry,
                                                              std::string_view group,
                                                              std::string_view archive,
                                                              const DirectoryNames* names) {
  std::vector<DescriptionEntry> entries{
      {std::string(archive), ForPeople(context_, entry.Description)}};
  if (context_.settings.MakeTick) {
    // Named as the file is on the disk, which may be an earlier one's
    // spelling, so that the sysop's file list finds it.
    entries.push_back({TicFileName(context_.host, entry.Path, group, names),
                       "TIC-file for " + std::string(archive)});
  }
  return entries;
}

GroupPacker::PendingDescriptions& GroupPacker::PendingFor(std::string_view output_directory) {
  for (PendingDescriptions& pending : pending_) {
    if (pending.output_directory == output_directory) return pending;
  }
  pending_.push_back({std::string(output_directory), {}, {}, {}});
  return pending_.back();
}

void GroupPacker::WriteDescriptions() {
  RunContext& context = context_;
  for (PendingDescriptions& pending : pending_) {
    std::string descript = pending.output_directory + "DESCRIPT.ION";
    if (!pending.entries.empty()) {
      if (platform::Failure failure = SetDescriptions(context.host, descript, pending.entries);
          failure.failed()) {
        // The removed work directories stay: they tell the next run's sweep
        // to finish these announcements, their entries among them.
        std::string archives;
        for (const std::string& archive : pending.archives) {
          archives += (archives.empty() ? "" : ", ") + archive;
        }
        context.log.LogLine(1, "Couldn't add the entries of " + archives + " to " + descript +
                                   ": " + platform::FailureReason(failure) +
                                   "; the next run adds them");
        context.run.Incomplete = true;
        continue;
      }
    }
    for (const std::string& group : pending.removals) {
      if (FinishWorkRemoval(context, group) !=
          WorkRemoval::kRemoved) {
        context.run.Incomplete = true;
      }
    }
  }
  pending_.clear();
}

bool GroupPacker::Announce(const ExtractEntry& entry, GroupPackage& package) {
  const RunSettings& settings = context_.settings;
  if (!settings.MakeTick) return true;
  // It takes its place once the group is committed: GroupArchiver::Commit.
  return !WriteTicTemporary(context_, entry.Path, package.group,
                            AnnouncedTicValues(context_, entry, package), &package.names)
              .failed();
}

// The DESCRIPT.ION entries of an announcement that a crash or a failure
// cut short before the pass wrote them: those of the archive the group's
// last packing made, the newest file of its base name.
bool GroupPacker::RepairDescriptions(const ExtractEntry& entry, std::string_view group) {
  if (!context_.settings.Make4Dos) return true;
  std::vector<BaseNameFile> files;
  if (platform::Failure failure =
          OldArchive(context_.host, entry.Path, group).ListBaseNameFiles(&files);
      failure.failed()) {
    // An output directory that is gone holds nothing to describe.
    if (failure.error == platform::kPathNotFound) return true;
    context_.log.LogLine(1, "Couldn't finish the announcement of " + std::string(group) +
                                ": the output directory " + entry.Path.str() +
                                " cannot be listed: " + platform::FailureReason(failure) +
                                "; the next run tries again");
    return false;
  }
  std::optional<BaseNameFile> archive = MadeArchive({}, files);
  if (!archive) return true;
  std::string descript = entry.Path + "DESCRIPT.ION";
  if (platform::Failure failure = SetDescriptions(
          context_.host, descript, DescriptionEntries(entry, group, archive->name, nullptr));
      failure.failed()) {
    context_.log.LogLine(1, "Couldn't add the entries of " + archive->name + " to " + descript +
                                ": " + platform::FailureReason(failure) +
                                "; the next run tries again");
    return false;
  }
  return true;
}

// What a group's announcement left in its output directory, for the sweep
// to finish before the group's removed work directory goes.
bool GroupPacker::FinishAnnouncement(std::string_view group, RunEndOrNone* end) {
  ExtractEntry entry;
  *end = GroupEntry(context_, buffer_, group, &entry);
  if (*end) return false;
  // Without that line the group's output directory is not known for sure.
  if (entry.RefusedSettingLine > 0) {
    context_.log.LogLine(1, "Not finished: the clean-up of " + std::string(group) +
                                " comes after the refused line " +
                                ExtractListPath(context_.run.HomeDir) + ":" +
                                std::to_string(entry.RefusedSettingLine) +
                                "; it is finished once that line is mended.");
    return false;
  }
  return archiver_.FinishAnnounced(group, entry.Path) && RepairDescriptions(entry, group);
}

GroupPacker::GroupEnd GroupPacker::PackGroup(std::string_view group, PackSummary* summary) {
  RunContext& context = context_;
  std::string work = WorkDirectoryPath(context.settings, group);
  WorkDirectoryKind kind;
  if (platform::Failure failure = ClassifyWorkDirectory(context.host, work, &kind);
      failure.failed()) {
    context.log.LogLine(1, "Couldn't pack " + std::string(group) + ": the work directory " +
                               work + " cannot be listed: " + platform::FailureReason(failure));
    return GroupEnd::kFailed;
  }
  if (kind == WorkDirectoryKind::kNothingToPack) return GroupEnd::kNothingToPack;
  if (kind == WorkDirectoryKind::kNotOurs) {
    context.log.LogLine(1, "Not a work directory of Talvorn, left alone: " + work);
    return GroupEnd::kLeftAlone;
  }
  ExtractEntry entry;
  summary->end = GroupEntry(context, buffer_, group, &entry);
  if (summary->end) return GroupEnd::kRunEnds;
  // Packed now, the group would be announced without the setting the
  // refused line meant to give it, and a TIC file cannot be called back.
  if (entry.RefusedSettingLine > 0) {
    context.log.LogLine(1, "Not packed: " + std::string(group) + " comes after the refused line " +
                               ExtractListPath(context.run.HomeDir) + ":" +
                               std::to_string(entry.RefusedSettingLine) +
                               "; it is packed once that line is mended.");
    return GroupEnd::kFailed;
  }
  return PackEntry(entry, group, summary);
}

GroupPacker::GroupEnd GroupPacker::PackEntry(const ExtractEntry& entry, std::string_view group,
                                             PackSummary* summary) {
  RunLog& log = context_.log;
  // A directory that cannot be made shows as the output directory that
  // cannot be listed.
  if (!DirectoryExists(context_.host, entry.Path)) MakeDirectoryPath(context_.host, entry.Path);
  std::vector<std::string>& written = summary->output_directories;
  if (std::find(written.begin(), written.end(), entry.Path.str()) == written.end()) {
    written.push_back(entry.Path.str());
  }

  // The removed work directory of an announcement the sweep could not
  // finish: finished here, its entries with it, before the group is packed
  // anew.
  if (EntryExists(context_.host, RemovedWorkDirectoryPath(context_.settings, group)) &&
      !(archiver_.FinishAnnounced(group, entry.Path) && RepairDescriptions(entry, group) &&
        FinishWorkRemoval(context_, group) ==
            WorkRemoval::kRemoved)) {
    log.LogLine(1, "Couldn't pack " + std::string(group) +
                       ": the clean-up of its last announcement is not finished; the next run "
                       "tries again");
    return GroupEnd::kFailed;
  }
  GroupPackage package = archiver_.Pack(group, entry.Path);
  summary->end = package.end;
  if (summary->end) return GroupEnd::kRunEnds;
  if (!package.packed) return GroupEnd::kFailed;
  if (!Announce(entry, package)) {
    archiver_.Undo(package);
    log.LogLine(1, "Couldn't announce " + std::string(group) + "; it is packed again next run.");
    return GroupEnd::kFailed;
  }
  // Taken now, while the listing after the archiver is the directory's.
  std::vector<DescriptionEntry> entries;
  if (context_.settings.Make4Dos) {
    entries = DescriptionEntries(entry, group, package.archive, &package.names);
  }
  GroupCommit commit = archiver_.Commit(package);
  if (commit == GroupCommit::kNotTakenOut) return GroupEnd::kFailed;
  // Announced: its entries and the removal of its work directory wait for
  // the one DESCRIPT.ION replace of its output directory at the pass's end.
  PendingDescriptions& pending = PendingFor(entry.Path);
  pending.entries.insert(pending.entries.end(), entries.begin(), entries.end());
  if (!entries.empty()) pending.archives.push_back(package.archive);
  if (commit == GroupCommit::kAnnounced) pending.removals.push_back(std::string(group));
  log.LogLine(3, "Packed " + std::string(group) + " into " + package.archive + ": " +
                     IntToText(package.files) + " files, " + std::to_string(package.bytes) +
                     " bytes, CRC " + package.crc);
  return commit == GroupCommit::kAnnounced ? GroupEnd::kPacked : GroupEnd::kPackedLeftOver;
}

PackSummary GroupPacker::PackAll() {
  RunContext& context = context_;
  PackSummary summary;
  auto finish_announcement = [&](std::string_view group) {
    return !summary.end && FinishAnnouncement(group, &summary.end);
  };
  if (!SweepRemovedWorkDirectories(context, finish_announcement)) {
    context.run.Incomplete = true;
  }
  if (summary.end) return summary;
  std::vector<std::string> groups;
  if (platform::Failure failure; !WorkDirectoryNames(context, &groups, &failure)) {
    // Whatever is there waits, whole, for a night that can list it.
    context.log.LogLine(1, WithReason("Couldn't list the work directories in",
                                      context.settings.TmpPath.str(), failure) +
                               "; nothing was packed");
    context.run.Incomplete = true;
    return summary;
  }
  for (const std::string& group : groups) {
    GroupEnd end = PackGroup(group, &summary);
    if (end == GroupEnd::kRunEnds) break;
    switch (end) {
      case GroupEnd::kPacked: ++summary.packed; break;
      case GroupEnd::kPackedLeftOver:
        ++summary.packed;
        context.run.Incomplete = true;
        break;
      case GroupEnd::kFailed:
        ++summary.failed;
        context.run.Incomplete = true;
        break;
      case GroupEnd::kLeftAlone: ++summary.left_alone; break;
      case GroupEnd::kNothingToPack:
      case GroupEnd::kRunEnds: break;
    }
  }
  // Also when the run ends early: what was announced gets its entries.
  WriteDescriptions();
  return summary;
}
