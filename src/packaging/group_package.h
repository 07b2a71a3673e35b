// Packing one group: its work directory (TMPPATH + group name) becomes an
// archive in the group's output directory. CONTENTS.LST is assembled
// afresh, the old archive is kept aside, the hook DOFAQS.BAT runs through
// the command interpreter, the archiver runs, and the archive it made is
// found and checked. The work directory stays until the caller has
// written the announcement and finishes the group, which its work
// directory's rename commits; a group that failed before that is undone
// with its old archive back in place, for a later run to redo.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_end.h"
#include "launcher/run_program.h"
#include "packaging/directory_names.h"
#include "packaging/old_archive.h"
#include "packaging/work_removal.h"
#include "run/run_context.h"

/// What became of one group's packing.
struct GroupPackage {
  std::string group;
  std::string output_directory;  // ending in the separator
  bool packed = false;
  /// Whether any file of the base name (its TIC file included) was in the
  /// output directory before packing.
  bool old_archive_found = false;
  std::string archive;     // the archive made: its name in the output directory
  std::string crc;         // its CRC-32, 8 upper-case hexadecimal digits
  std::int64_t bytes = 0;  // its size
  int files = 0;           // the files of the work directory given to the archiver
  std::vector<BaseNameFile> before;  // the base-name files kept aside
  /// The output directory's names, listed as the attempt began and again
  /// after the archiver, with what the attempt itself changed there since.
  DirectoryNames names;
  RunEndOrNone end;  // the run cannot go on: nothing more was done
};

/// How GroupArchiver::Commit ended.
enum class GroupCommit {
  kAnnounced,    // announced, the kept old files and the journal gone: what
                 // is left is the removal of the work directory taken out
                 // (FinishWorkRemoval)
  kLeftOver,     // announced, but not all of its clean-up done: the next
                 // run's sweep finishes it
  kNotTakenOut,  // nothing announced: a later run packs the group again
};

/// The archive base: `output_directory` (ending in the separator) and the
/// group name; the archiver adds its own extension.
std::string ArchiveBase(std::string_view output_directory, std::string_view group);

/// Whether anything of the archive base's name, any extension, is in
/// `output_directory` now.
bool OldArchiveExists(platform::Host& host, std::string_view output_directory,
                      std::string_view group);

/// The path of the hook, DOFAQS.BAT in the home directory.
std::string HookPath(std::string_view home_dir);

/// The argument text the command interpreter gets for the hook:
/// "/C <hook> <TMPPATH> <group> <output directory> <home>".
std::string HookArguments(const RunSettings& settings, std::string_view home_dir,
                          std::string_view group, std::string_view output_directory);

/// The argument text the archiver gets: the arguments of COMPRESS, the
/// archive base and the work directory's "*.*".
std::string ArchiverArguments(const RunSettings& settings, std::string_view group,
                              std::string_view output_directory);

/// Packs groups for one run: built once with the run's context, whose
/// settings, home directory, launcher and log every step uses; each step
/// takes only the group or the package it works on.
class GroupArchiver {
 public:
  explicit GroupArchiver(RunContext& context)
      : context_(context), launcher_(context.host, context.launcher, context.log) {}

  /// Packs work directory `group` into `output_directory` (ending in the
  /// separator): finishes the clean-up of the group's last announcement
  /// when the sweep could not (else "Couldn't pack <group>: ..." and
  /// nothing more); undoes an attempt a crash cut short; assembles
  /// CONTENTS.LST; lists the work directory; keeps the old files of the
  /// base name aside (under DELFIRST moved, else linked); runs DOFAQS.BAT
  /// when the home directory has one ("Cannot run DOFAQS.BAT file.
  /// (<COMSPEC>): <why>", or "DOFAQS.BAT ended with code N. (<COMSPEC>)",
  /// at level 1; packing goes on); runs the archiver and takes as the
  /// archive the base-name file it made or changed, checked by its CRC-32.
  /// When any of that fails the reason is logged at level 1 ("Couldn't
  /// pack <group>: ..."), what the archiver made is removed, the old files
  /// are back and `packed` is false. When it succeeds the old files are
  /// still kept aside: the caller ends the attempt with Finish (or Commit)
  /// or Undo.
  /// When a piece of CONTENTS.LST cannot be opened, or a signal stopped
  /// the run while the hook or the archiver ran, the run ends (`end`):
  /// nothing more is done or logged, and old files kept aside stay so for
  /// the next run to take back.
  GroupPackage Pack(std::string_view group, std::string_view output_directory);

  /// The group's DESCRIPT.ION entries are written and, under MAKETICK, its
  /// TIC file under TicTemporaryName: the work directory is taken out
  /// (TakeOutWorkDirectory, which commits the group), the TIC file takes
  /// its place, the kept old files go, then the work directory's files
  /// (FinishWorkRemoval). kNotTakenOut, with level-1 lines, when the work
  /// directory cannot be taken out or the TIC file cannot take its place:
  /// nothing is announced, the attempt is undone and a later run packs the
  /// group again. kLeftOver, with a level-1 line naming the call that
  /// failed and the host's reason, when the group is announced and what is
  /// left of its clean-up is the next run's sweep's (the TIC file's place
  /// too, when neither it nor the work directory could take its name).
  WorkRemoval Finish(GroupPackage package);

  /// Finish but for the work directory's removal: what kRemoved,
  /// kLeftOver and kNotTakenOut of Finish are to it, kAnnounced, kLeftOver
  /// and kNotTakenOut are here. The caller removes the work directory
  /// taken out (FinishWorkRemoval) once the group's DESCRIPT.ION entries
  /// are written: until then the removed directory tells the next run's
  /// sweep that the group's announcement is to be finished.
  GroupCommit Commit(GroupPackage& package);

  /// What Finish left undone in `output_directory` after the group's work
  /// directory was taken out, when its journal is still there: the TIC
  /// file written under TicTemporaryName takes its place (under MAKETICK),
  /// the kept old files and the journal go. False, with a level-1 line,
  /// when some of it stays; the removed work directory must then stay too,
  /// as the mark that the journal is an announced attempt's.
  bool FinishAnnounced(std::string_view group, std::string_view output_directory);

  /// The group could not be announced: the archive made goes and the old
  /// files are back; the work directory stays for a later run. An old file
  /// that cannot take its name again is logged at level 1 and stays kept
  /// aside, with the journal, for the next run to put back.
  void Undo(const GroupPackage& package);

 private:
  bool PackSteps(GroupPackage* package, std::string* reason, bool* kept);
  RunEndOrNone RunHook(const GroupPackage& package);
  bool MakeArchive(GroupPackage* package, std::string* reason);
  std::string ArchiverFailure(const LaunchOutcome& outcome, std::string_view group);

  RunContext& context_;
  ProgramLauncher launcher_;
};
