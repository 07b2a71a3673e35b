// The group package build.
#include "packaging/group_package.h"

#include <optional>
#include <string>

#include "common/files.h"
#include "common/paths.h"
#include "intake/work_directory.h"
#include "launcher/environment.h"
#include "launcher/run_program.h"
#include "packaging/contents_list.h"
#include "packaging/crc32/crc32.h"
#include "packaging/tic_file.h"
#include "packaging/work_removal.h"
#include "platform/platform.h"
#include "runlog/host_failure.h"

namespace {

// Takes one group's work directory through an attempt that can be undone until it is committed.
// Pack clears up what earlier attempts left, lists the output directory and has PackSteps set the
// old files aside, run the hook and let MakeArchive run the archiver and identify its result. The
// state travels in a GroupPackage, whose before list serves both to tell the new archive from the
// old files and to undo the attempt. After a successful Pack the caller ends with Finish, Commit
// or Undo. While Commit has the work directory taken out, an unfinished step is left for
// FinishAnnounced to complete.
constexpr char kSeparator = platform::kPathSeparator;

// What became of a hook that did not end with code 0: it could not be
// started, or it ran and ended with a code, by a signal, by Ctrl-C or at
// the time limit.
std::string HookFailure(const LaunchOutcome& outcome, std::string_view comspec,
                        std::string_view group) {
  // The common tail of the messages: with /bin/sh as COMSPEC and group NEWS, exit code 2 reads
  // "DOFAQS.BAT ended with code 2. (/bin/sh) for group NEWS".
  std::string where = ". (" + std::string(comspec) + ") for group " + std::string(group);
  switch (outcome.end) {
    case LaunchEnd::kExitCode:
      return "DOFAQS.BAT ended with code " + std::to_string(outcome.exit_code) + where;
    case LaunchEnd::kSignalled:
      return "DOFAQS.BAT ran and was killed by signal " + std::to_string(outcome.signal) + where;
    case LaunchEnd::kInterrupted: return "DOFAQS.BAT ran and was ended by Ctrl-C" + where;
    case LaunchEnd::kTimedOut:
      return "DOFAQS.BAT ran and was stopped after the time limit (CHILDTIME)" + where;
    default: break;
  }
  // A reason that already opens with "could not" stands as it is; any other gets a lead-in, so
  // that the line says either way that the hook did not start.
  const bool said = outcome.reason.starts_with("could not");
  return "Cannot run DOFAQS.BAT file" + where + ": " + (said ? "" : "it could not be started: ") +
         outcome.reason;
}

// The files the archiver's "*.*" is to take; a work directory that cannot
// be read is never handed over, or the archiver would get the bare pattern.
bool CountWorkFiles(platform::Host& host, const std::string& work, int* files,
                    std::string* reason) {
  std::vector<platform::FindEntry> entries;
  if (platform::Failure failure =
          platform::ListDirectory(host, work + kSeparator + "*.*", 0, &entries);
      failure.failed()) {
    *reason = "the work directory " + work + " cannot be listed: " +
              platform::FailureReason(failure);
    return false;
  }
  *files = static_cast<int>(entries.size());
  // An empty work directory is no failure here: the count is 0 and PackSteps goes on to the
  // archiver. Just a failed listing gives false.
  return true;
}

}  // namespace

bool OldArchiveExists(platform::Host& host, std::string_view output_directory,
                      std::string_view group) {
  // Asks the host at the time of the call instead of a held DirectoryNames, so it needs no package
  // and no earlier listing.
  return FileExists(host, ArchiveBase(output_directory, group) + ".*");
}

std::string HookPath(std::string_view home_dir) { return std::string(home_dir) + "DOFAQS.BAT"; }

std::string HookArguments(const RunSettings& settings, std::string_view home_dir,
                          std::string_view group, std::string_view output_directory) {
  // The order is the hook's interface: after the script's own path, %1 is TMPPATH, %2 the group,
  // %3 the output directory and %4 the home directory. A change of order here breaks existing
  // hooks.
  return "/C " + ArgumentPath(HookPath(home_dir)) + " " + ArgumentPath(settings.TmpPath) + " " +
         std::string(group) + " " + ArgumentPath(output_directory) + " " + ArgumentPath(home_dir);
}

std::string ArchiverArguments(const RunSettings& settings, std::string_view group,
                              std::string_view output_directory) {
  // For output directory /out/ and group NEWS the base is /out/NEWS, with no extension. The
  // archiver picks that itself, which is why MakeArchive searches for what was made instead of
  // opening a known name.
  return settings.CompressArgs + " " + ArgumentPath(ArchiveBase(output_directory, group)) + " " +
         ArgumentPath(WorkDirectoryPath(settings, group) + kSeparator + "*.*");
}

std::string ArchiveBase(std::string_view output_directory, std::string_view group) {
  return std::string(output_directory) + std::string(group);
}

// The hook sees the work directory complete and may change what is packed;
// packing goes on whatever became of it, unless the run was stopped.
RunEndOrNone GroupArchiver::RunHook(const GroupPackage& package) {
  RunContext& context = context_;
  // A home directory without the hook is an ordinary case: nothing is launched or logged, and the
  // empty result lets PackSteps go on.
  if (!FileExists(context.host, HookPath(context.run.HomeDir))) return std::nullopt;
  std::string comspec = GetEnvValue(context.host, "COMSPEC");
  LaunchOutcome outcome = launcher_.Launch(
      comspec,
      HookArguments(context.settings, context.run.HomeDir, package.group,
                    package.output_directory),
      0);
  // A stop of the run goes back to PackSteps unlogged. Any other failure is logged below and then
  // answered with the same empty result as a success, so it does not hold up the packing.
  if (outcome.run_end || outcome.succeeded) return outcome.run_end;
  context.log.LogLine(1, HookFailure(outcome, comspec, package.group));
  return std::nullopt;
}

// The archiver as the host found it (or its word as written when it was
// not found) and why it failed. Not started because its "*.*" could not be
// listed, it is the listing that the sysop must hear of.
std::string GroupArchiver::ArchiverFailure(const LaunchOutcome& outcome, std::string_view group) {
  platform::Host& host = context_.host;
  const RunSettings& settings = context_.settings;
  std::string program = outcome.program;
  if (program.empty()) {  // not found: the word as written
    std::string_view written = settings.CompressAsRead.view();
    // Without a blank, find gives npos and substr takes the whole text; "ARC A -S" gives "ARC".
    program = std::string(written.substr(0, written.find(' ')));
  }
  // Must be put together just as ArchiverArguments does it, since it is compared with the path of
  // the host's last failure. A read fault on another path does not match and falls through to the
  // general text below.
  std::string pattern = WorkDirectoryPath(settings, group) + kSeparator + "*.*";
  if (outcome.end == LaunchEnd::kNotLaunched && outcome.dos_error == platform::kReadFault &&
      platform::LastFailurePath(host) == pattern) {
    return program + " was not started: " + pattern +
           " cannot be listed: " +
           platform::FailureReason(platform::FailureOf(host, outcome.dos_error));
  }
  std::string text = (program.empty() ? "COMPRESS" : program) + " " + outcome.reason;
  // The exit code alone would not explain the failure: when OKVALUE is 1, even code 0 is one. So
  // the expected value is shown beside it.
  if (outcome.end == LaunchEnd::kExitCode) {
    text += " where OKVALUE is " + std::to_string(settings.OkValue);
  }
  return text;
}

// Runs the archiver and finds and checks what it made; `*reason` when not.
bool GroupArchiver::MakeArchive(GroupPackage* package, std::string* reason) {
  RunContext& context = context_;
  const RunSettings& settings = context.settings;
  const std::string& group = package->group;
  const std::string& output_directory = package->output_directory;
  // The last argument is the exit code that counts as success: the configured OkValue here, where
  // RunHook passes 0.
  LaunchOutcome outcome = launcher_.Launch(settings.CompressProgram.view(),
                                           ArchiverArguments(settings, group, output_directory),
                                           settings.OkValue);
  package->end = outcome.run_end;
  // The reason stays empty on this path. Pack tests end before it logs, so no message with a blank
  // reason comes out.
  if (package->end) return false;
  if (!outcome.succeeded) {
    *reason = ArchiverFailure(outcome, group);
    return false;
  }
  // The hook and the archiver may have changed the directory: listed
  // again, once.
  std::vector<BaseNameFile> after;
  // Replaces the listing Pack made. The earlier state is not lost, since package->before holds the
  // old base-name files separately and can still be compared with the new list.
  platform::Failure failure = package->names.List(context.host, output_directory);
  if (!failure.failed()) {
    OldArchive old_archive(context.host, output_directory, group, &package->names);
    failure = old_archive.ListBaseNameFiles(&after);
  }
  if (failure.failed()) {
    *reason = "the output directory " + output_directory +
              " cannot be listed: " + platform::FailureReason(failure);
    return false;
  }
  // The archiver's success code is not enough. Comparing the lists from before and after must
  // yield a file, or an archiver that wrote under another name would pass as having packed the
  // group.
  std::optional<BaseNameFile> made = MadeArchive(package->before, after);
  if (!made) {
    *reason = settings.CompressProgram.str() + " made no archive " +
              ArchiveBase(output_directory, group) + ".*";
    return false;
  }
  std::string path = output_directory + made->name;
  package->archive = made->name;
  package->bytes = made->status.size;
  // An empty checksum is the sign that the archive could not be read. Its name and size are in the
  // package by then, so a caller must go by packed, not by a filled archive field.
  platform::Failure unread;
  package->crc = FileCrc32(context.host, path, &unread).str();
  if (package->crc.empty()) {
    *reason = "the archive " + path + " cannot be read: " + platform::FailureReason(unread);
    return false;
  }
  return true;
}

// Everything up to the archive made and checked; `*reason` when it failed.
bool GroupArchiver::PackSteps(GroupPackage* package, std::string* reason, bool* kept) {
  // The order of the steps is what makes undoing possible. CONTENTS.LST comes first, so a failure
  // there comes before this attempt sets any old file aside. The before list is taken ahead of
  // KeepOldFiles, and kept turns true once that has succeeded, ahead of the hook and the archiver.
  RunContext& context = context_;
  const std::string& group = package->group;
  const std::string& output_directory = package->output_directory;
  std::string work = WorkDirectoryPath(context.settings, group);
  if (!AssembleContentsList(context, group, &package->end, reason)) return false;
  OldArchive old_archive(context.host, output_directory, group, &package->names);
  if (platform::Failure failure = old_archive.ListBaseNameFiles(&package->before);
      failure.failed()) {
    *reason = "the output directory " + output_directory +
              " cannot be listed: " + platform::FailureReason(failure);
    return false;
  }
  // Names the old file that could not be set aside; still empty after a failure, it means that the
  // journal could not be written. In both cases kept is still false, so Pack logs the reason
  // without calling Undo.
  std::string not_kept;
  bool put_back_later = false;
  if (platform::Failure failure = old_archive.KeepOldFiles(
          package->before, context.settings.DelFirst, &not_kept, &put_back_later);
      failure.failed()) {
    *reason = not_kept.empty()
                  ? "the journal " + output_directory + JournalName(group) +
                        " cannot be written: " + platform::FailureReason(failure)
                  : "the old archive " + output_directory + not_kept +
                        " cannot be set aside: " + platform::FailureReason(failure);
    if (put_back_later) *reason += "; what was set aside is put back by the next run";
    return false;
  }
  *kept = true;
  package->end = RunHook(*package);
  if (package->end) return false;
  // Counted after the hook, since what it leaves goes into the archive too.
  if (!CountWorkFiles(context.host, work, &package->files, reason)) return false;
  return MakeArchive(package, reason);
}

GroupPackage GroupArchiver::Pack(std::string_view group, std::string_view output_directory) {
  RunContext& context = context_;
  GroupPackage package;
  package.group = group;
  package.output_directory = output_directory;
  // While the removed work directory of the last announcement is there, a
  // journal is that announcement's: one written now would be taken for it.
  if (EntryExists(context.host, RemovedWorkDirectoryPath(context.settings, group)) &&
      !(FinishAnnounced(group, output_directory) &&
        FinishWorkRemoval(context, group) ==
            WorkRemoval::kRemoved)) {
    // Reached when either step failed. FinishAnnounced comes first and && skips the removal when
    // it fails, so the removed work directory is still there for the next run to notice.
    context.log.LogLine(1, "Couldn't pack " + std::string(group) +
                               ": the clean-up of its last announcement is not finished; the "
                               "next run tries again");
    // Here packed is false and end is empty, which tells the caller that this group failed but the
    // run may go on.
    return package;
  }
  // One listing of the output directory serves the attempt up to the
  // archiver's run.
  if (platform::Failure failure = package.names.List(context.host, output_directory);
      failure.failed()) {
    context.log.LogLine(1, "Couldn't pack " + std::string(group) + ": the output directory " +
                               std::string(output_directory) +
                               " cannot be listed: " + platform::FailureReason(failure));
    return package;
  }
  // Packing on top of an attempt that could not be undone would take its
  // leftovers for the old archive.
  if (platform::Failure failure =
          OldArchive(context.host, output_directory, group, &package.names)
              .RecoverCutShortAttempt();
      failure.failed()) {
    context.log.LogLine(1, "Couldn't pack " + std::string(group) +
                               ": the old archive kept aside in " + std::string(output_directory) +
                               " cannot take its name again: " + platform::FailureReason(failure) +
                               "; the next run tries again");
    return package;
  }
  // Looked up after the recovery, which works on the same names, and before PackSteps sets
  // anything aside. For group NEWS the pattern NEWS.* takes in NEWS.ZIP and NEWS.TIC alike.
  for (const platform::FindEntry& entry : package.names.Entries()) {
    package.old_archive_found = package.old_archive_found ||
                                platform::MatchesDosPattern(entry.name, std::string(group) + ".*");
  }
  std::string reason;
  bool kept = false;
  package.packed = PackSteps(&package, &reason, &kept);
  // Has to come before the test of packed, which is false for a stopped run too: otherwise the
  // stop would be logged as a failed group and undone.
  if (package.end) return package;
  if (!package.packed) {
    context.log.LogLine(1, "Couldn't pack " + std::string(group) + ": " + reason);
    // While kept is false, PackSteps ended before the hook and the archiver ran, so there is no
    // archive of this attempt to take away.
    if (kept) Undo(package);
  }
  return package;
}

// The work directory's files are removed after kAnnounced alone. In the other two cases a
// directory is still needed, either as the input of a later attempt or as the mark of an
// unfinished clean-up.
WorkRemoval GroupArchiver::Finish(GroupPackage package) {
  switch (Commit(package)) {
    case GroupCommit::kNotTakenOut: return WorkRemoval::kNotTakenOut;
    case GroupCommit::kLeftOver: return WorkRemoval::kLeftOver;
    case GroupCommit::kAnnounced: break;
  }
  return FinishWorkRemoval(context_, package.group);
}

GroupCommit GroupArchiver::Commit(GroupPackage& package) {
  platform::Host& host = context_.host;
  const RunSettings& settings = context_.settings;
  RunLog& log = context_.log;
  const std::string& group = package.group;
  std::string tic_temporary = TicTemporaryName(package.output_directory, group);
  // The turning point of the attempt. When it fails, the work directory is still the group's
  // input, so the temporary TIC file is dropped and the old files are put back.
  if (!TakeOutWorkDirectory(host, settings, log, group)) {
    if (settings.MakeTick) platform::DeleteFile(host, tic_temporary);
    Undo(package);
    return GroupCommit::kNotTakenOut;
  }
  if (settings.MakeTick &&
      PublishTicFile(host, log, package.output_directory, group, &package.names).failed()) {
    // Taken out, the group would be the next run's to announce.
    if (platform::Failure failure = PutBackWorkDirectory(host, settings, group);
        failure.failed()) {
      // The group can be neither published nor put back, and with its work directory out it counts
      // as announced. So Undo is not called, and the temporary TIC file is left in place for
      // FinishAnnounced to publish.
      log.LogLine(1, WithReason("Couldn't rename " + RemovedWorkDirectoryPath(settings, group) +
                                    " back to",
                                WorkDirectoryPath(settings, group), failure) +
                         "; the next run announces " + group);
      return GroupCommit::kLeftOver;
    }
    // With the work directory back, the group is unannounced again, and the TIC file describing
    // the undone archive has to go as well.
    platform::DeleteFile(host, tic_temporary);
    Undo(package);
    log.LogLine(1, "Couldn't announce " + group + "; it is packed again next run.");
    return GroupCommit::kNotTakenOut;
  }
  // The kept files go last, because the failure paths above may still need them for Undo. From
  // here on a failure can no longer bring the old archive back; it just leaves clean-up for the
  // next run.
  if (platform::Failure failure =
          OldArchive(host, package.output_directory, group, &package.names)
              .FinishAttempt(package.before);
      failure.failed()) {
    log.LogLine(1, WithReason("Couldn't delete", failure.path, failure) +
                       "; the next run finishes the clean-up of " + group);
    return GroupCommit::kLeftOver;
  }
  return GroupCommit::kAnnounced;
}

// Resumes Commit from the traces it left, so it can be called again after a further interruption.
// Without a journal there is nothing to do; without a temporary TIC file the publishing is skipped
// and just the old files are dealt with. A TIC file that cannot be published stops it before those
// files are touched.
bool GroupArchiver::FinishAnnounced(std::string_view group, std::string_view output_directory) {
  platform::Host& host = context_.host;
  RunLog& log = context_.log;
  if (!EntryExists(host, std::string(output_directory) + JournalName(group))) return true;
  if (context_.settings.MakeTick && EntryExists(host, TicTemporaryName(output_directory, group)) &&
      PublishTicFile(host, log, output_directory, group).failed()) {
    return false;
  }
  platform::Failure failure = OldArchive(host, output_directory, group).FinishAnnouncedAttempt();
  if (!failure.failed()) return true;
  log.LogLine(1, WithReason("Couldn't finish the clean-up of " + std::string(group) + " at",
                            failure.path, failure) +
                     "; the next run tries again");
  return false;
}

// Gives no result: a failure is logged and the callers report the group as unpacked or not taken
// out all the same. The package is const and its names are not handed on, so that listing does not
// show the files put back.
void GroupArchiver::Undo(const GroupPackage& package) {
  platform::Host& host = context_.host;
  platform::Failure failure =
      OldArchive(host, package.output_directory, package.group).UndoAttempt(package.before);
  if (!failure.failed()) return;
  context_.log.LogLine(1, "Couldn't put the old archive of " + package.group + " back in " +
                              package.output_directory + ": " + platform::FailureReason(failure) +
                              "; the next run tries again");
}
