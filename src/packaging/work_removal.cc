// Removing finished work directories.
#include "packaging/work_removal.h"

#include <vector>

#include "common/files.h"
#include "intake/work_directory.h"
#include "packaging/contents_list.h"
#include "platform/platform.h"
#include "run/run_context.h"
#include "runlog/host_failure.h"

namespace {

constexpr char kSeparator = platform::kPathSeparator;

// What the program made in a work directory or packed from it: every plain
// file (the archiver's "*.*" took them all) and the contents lines it keeps
// under a hidden name. A subdirectory or another hidden file is someone
// else's: a sysop's .keep, a hook's scratch directory.
bool MadeOrPacked(const platform::FindEntry& entry) {
  if (entry.attributes & platform::kAttrDirectory) return false;
  return !(entry.attributes & platform::kAttrHidden) || entry.name == kTakenContentsName;
}

// The removals of one packaging pass, on its host and logged to its log.
class WorkRemover {
 public:
  WorkRemover(platform::Host& host, RunLog& log) : host_(host), log_(log) {}

  bool FinishRemoval(const std::string& removed, const std::string& work);
  bool DeleteUnfinished(const std::string& directory);

 private:
  template <typename Pick>
  bool DeleteEntries(const std::string& directory, Pick delete_entry,
                     std::vector<std::string>* others);
  bool RemoveEmptyDirectory(const std::string& directory);
  bool MoveInto(const std::string& removed, const std::string& work,
                const std::vector<std::string>& names);

  platform::Host& host_;
  RunLog& log_;
};

// Deletes the entries of `directory` that `delete_entry` picks and gives
// the names of the others, "." and ".." aside. False, with a level-1 line
// naming the call that failed and why, at the first that fails.
template <typename Pick>
bool WorkRemover::DeleteEntries(const std::string& directory, Pick delete_entry,
                                std::vector<std::string>* others) {
  std::vector<platform::FindEntry> entries;
  if (platform::Failure failure = platform::ListDirectory(
          host_, directory + kSeparator + "*.*", platform::kAttrHidden | platform::kAttrDirectory,
          &entries);
      failure.failed()) {
    log_.LogLine(1, WithReason("Couldn't list", directory, failure) +
                        "; the next run finishes removing it");
    return false;
  }
  for (const platform::FindEntry& entry : entries) {
    if (entry.name == "." || entry.name == "..") continue;
    std::string path = directory + kSeparator + entry.name;
    if (!delete_entry(entry)) {
      others->push_back(entry.name);
    } else if (platform::Failure failure = DeleteOwnFile(host_, path); failure.failed()) {
      log_.LogLine(1, WithReason("Couldn't delete", failure.path, failure) +
                          "; the next run finishes removing " + directory);
      return false;
    }
  }
  return true;
}

bool WorkRemover::RemoveEmptyDirectory(const std::string& directory) {
  platform::Failure failure = platform::RemoveDirectory(host_, directory);
  if (!failure.failed()) return true;
  log_.LogLine(1, WithReason("Couldn't remove the directory", directory, failure) +
                      "; the next run tries again");
  return false;
}

// Moves `names` from `removed` into the work directory `work`, which
// filing made anew after a removal was cut short.
bool WorkRemover::MoveInto(const std::string& removed, const std::string& work,
                           const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    std::string from = removed + kSeparator + name, to = work + kSeparator + name;
    platform::Failure failure = platform::RenameFile(host_, from, to);
    if (!failure.failed()) continue;
    if (!RenamedAllTheSame(host_, from, to)) {
      log_.LogLine(1, WithReason("Couldn't move " + from + " back to", to, failure) +
                          "; the next run tries again");
      return false;
    }
  }
  return RemoveEmptyDirectory(removed);
}

// Deletes what is the program's in the removed directory `removed` of the
// work directory `work`, then the directory itself; others' entries go
// back to `work`. A failure, or a crash, leaves `removed` for the sweep of
// the next run, which does the same.
bool WorkRemover::FinishRemoval(const std::string& removed, const std::string& work) {
  std::vector<std::string> others;
  if (!DeleteEntries(removed, MadeOrPacked, &others)) return false;
  if (others.empty()) return RemoveEmptyDirectory(removed);
  if (EntryExists(host_, work)) {
    if (!MoveInto(removed, work, others)) return false;
  } else if (platform::Failure failure = platform::RenameFile(host_, removed, work);
             failure.failed()) {
    if (!RenamedAllTheSame(host_, removed, work)) {
      log_.LogLine(1, WithReason("Couldn't give " + removed + " back its name", work, failure) +
                          "; the next run tries again");
      return false;
    }
  }
  std::string names;
  for (const std::string& name : others) names += (names.empty() ? "" : ", ") + name;
  log_.LogLine(2, "Left in " + work + " what Talvorn did not make: " + names);
  return true;
}

// A new work directory that filing never renamed into place is all the
// program's own.
bool WorkRemover::DeleteUnfinished(const std::string& directory) {
  std::vector<std::string> others;
  auto files = [](const platform::FindEntry& entry) {
    return !(entry.attributes & platform::kAttrDirectory);
  };
  return DeleteEntries(directory, files, &others) &&
         RemoveEmptyDirectory(directory);
}

}  // namespace

std::string RemovedWorkDirectoryPath(const RunSettings& settings, std::string_view group) {
  return settings.TmpPath + "!" + std::string(group) + ".DEL";
}

bool TakeOutWorkDirectory(platform::Host& host, const RunSettings& settings, RunLog& log,
                          std::string_view group) {
  std::string work = WorkDirectoryPath(settings, group);
  std::string removed = RemovedWorkDirectoryPath(settings, group);
  platform::Failure failure = platform::RenameFile(host, work, removed);
  if (!failure.failed()) return true;
  if (RenamedAllTheSame(host, work, removed)) return true;
  log.LogLine(1, WithReason("Couldn't rename the work directory " + work + " to", removed,
                            failure) +
                     "; " + std::string(group) + " is packed again next run");
  return false;
}

platform::Failure PutBackWorkDirectory(platform::Host& host, const RunSettings& settings,
                                       std::string_view group) {
  std::string work = WorkDirectoryPath(settings, group);
  std::string removed = RemovedWorkDirectoryPath(settings, group);
  platform::Failure failure = platform::RenameFile(host, removed, work);
  if (!failure.failed()) return {};
  if (RenamedAllTheSame(host, removed, work)) return {};
  return failure;
}

WorkRemoval FinishWorkRemoval(RunContext& context, std::string_view group) {
  const RunSettings& settings = context.settings;
  return WorkRemover(context.host, context.log).FinishRemoval(RemovedWorkDirectoryPath(settings, group),
                                              WorkDirectoryPath(settings, group))
             ? WorkRemoval::kRemoved
             : WorkRemoval::kLeftOver;
}

bool SweepRemovedWorkDirectories(RunContext& context,
                                 const AnnouncementFinisher& finish_announcement) {
  platform::Host& host = context.host;
  const RunSettings& settings = context.settings;
  RunLog& log = context.log;
  // Removals cut short, and new work directories never renamed into place:
  // filing is over when packing starts.
  struct Leftover {
    const char* pattern;
    bool removal;  // a removal cut short; else an unfinished new one
  };
  WorkRemover remover(host, log);
  bool swept = true;
  for (const Leftover& leftover : {Leftover{"!*.DEL", true}, Leftover{"!*.NEW", false}}) {
    std::vector<platform::FindEntry> entries;
    if (platform::Failure failure = platform::ListDirectory(
            host, settings.TmpPath + leftover.pattern, platform::kAttrDirectory, &entries);
        failure.failed()) {
      log.LogLine(1, WithReason("Couldn't list", failure.path, failure));
      swept = false;
      continue;
    }
    for (const platform::FindEntry& entry : entries) {
      if (!(entry.attributes & platform::kAttrDirectory)) continue;
      std::string directory = settings.TmpPath + entry.name;
      std::string group = entry.name.substr(1, entry.name.rfind('.') - 1);  // "!" GROUP ".DEL"
      // The removed directory is what tells an announced group's journal
      // from one of an attempt cut short: it goes only after the journal.
      bool done = leftover.removal ? finish_announcement(group) &&
                                         remover.FinishRemoval(directory,
                                                               WorkDirectoryPath(settings, group))
                                   : remover.DeleteUnfinished(directory);
      swept = swept && done;
    }
  }
  return swept;
}
