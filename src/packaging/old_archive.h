// The group's files in its output directory while the archiver runs. The
// old archive must outlive an archiver that fails, dies or is killed at
// any instant, and what a failed archiver made must not be announced. So
// before the archiver starts, the directory's names are written to a
// journal and every file of the group's base name is kept under a name of
// the program's own (a copy of it; under DELFIRST the file itself is moved
// there). Afterwards the attempt is either finished (the kept
// names and the journal go) or undone (what the archiver made goes, the
// kept files come back). A journal found at the start of a later attempt
// means one was cut short, and it is undone first, unless the group's
// work directory had been taken out for its announcement: that attempt is
// finished instead (see work_removal.h).
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "packaging/directory_names.h"
#include "platform/platform.h"

/// One plain file of the group's base name (any extension but .TIC).
struct BaseNameFile {
  std::string name;
  platform::FileStatus status;
};

/// The name a file of the base name is kept under while the archiver runs:
/// "!" + its name + ".KEPT". No pattern GROUP.* matches it.
std::string KeptName(std::string_view name);

/// The journal of an attempt: "!" + group + ".RUN" in the output directory.
std::string JournalName(std::string_view group);

/// The file the archiver made or changed: a base-name file of `after` that
/// `before` did not hold, or held with another status; of several, the
/// newest. None when the archiver changed nothing.
std::optional<BaseNameFile> MadeArchive(const std::vector<BaseNameFile>& before,
                                        const std::vector<BaseNameFile>& after);

/// One group's base-name files in its output directory, kept, undone and
/// finished around an archiver's run. Keeps `host` by reference.
class OldArchive {
 public:
  /// `output_directory` ends in the separator. With `names`, the
  /// directory's listing (DirectoryNames::List), what is looked for is
  /// looked for there, the files it makes are made exactly as spelled, and
  /// what it makes, moves and removes is kept in `names`; without, each
  /// step lists the directory itself.
  OldArchive(platform::Host& host, std::string_view output_directory, std::string_view group,
             DirectoryNames* names = nullptr)
      : host_(host), output_directory_(output_directory), group_(group), names_(names) {}

  /// The files of the group's base name, in directory order; the group's
  /// TIC file is not one of them. The listing's failure when the directory
  /// cannot be listed.
  platform::Failure ListBaseNameFiles(std::vector<BaseNameFile>* files);

  /// Undoes an attempt that a crash or kill cut short, when its journal is
  /// there and the attempt was not announced (its caller tells, before):
  /// what it made of the base name goes, the kept files come back,
  /// the archiver's temporaries it left go. Kept names without a journal
  /// are what a finished attempt had not yet removed; they go. The
  /// failure, with the journal kept for a later try, when a kept file
  /// cannot take its name again.
  platform::Failure RecoverCutShortAttempt();

  /// Writes the journal and keeps `before` (the base-name files now
  /// there): copied, or moved under `delete_first`. The failure of the
  /// call that kept that from being done, with nothing changed; `*not_kept`
  /// is then the old file that could not be set aside (empty when it was
  /// the journal that could not be written), and `*put_back_later` whether
  /// what was set aside could not take its name again and is left, with
  /// the journal, for the next run to put back.
  platform::Failure KeepOldFiles(const std::vector<BaseNameFile>& before, bool delete_first,
                                 std::string* not_kept = nullptr,
                                 bool* put_back_later = nullptr);

  /// The attempt failed: every base-name file that was not there before
  /// goes, the kept files take their old names again, the archiver's
  /// temporaries go, then the journal. The failure, with the journal kept
  /// so that the next attempt tries again, when a kept file cannot take its
  /// name again.
  platform::Failure UndoAttempt(const std::vector<BaseNameFile>& before);

  /// The attempt succeeded: the kept files go, then the journal. The
  /// failure when one of them stays; the attempt is then still open, and
  /// the next one undoes and redoes it.
  platform::Failure FinishAttempt(const std::vector<BaseNameFile>& before);

  /// FinishAttempt for an attempt a later run finds announced, which knows
  /// its kept files by their names alone. The failure of the listing when
  /// the output directory cannot be listed, or FinishAttempt's when one of
  /// them stays.
  platform::Failure FinishAnnouncedAttempt();

 private:
  platform::Failure KeepOne(std::string_view name, bool move);
  platform::Failure PutBack(std::string_view name);
  bool ReadJournal(std::set<std::string>* names);
  platform::Failure WriteJournal();
  bool Has(std::string_view name);
  std::string Spelled(std::string_view name);
  platform::Failure MakeNew(std::string_view name, std::string_view text);
  platform::Failure MoveToNew(std::string_view from, std::string_view to);
  platform::Failure CopyWhole(std::string_view from, std::string_view to);
  std::vector<std::string> KeptOriginals(platform::Failure* listing = nullptr);
  void RemoveTemporaries(const std::set<std::string>& before);
  platform::Failure UndoToJournal(const std::set<std::string>& before);

  platform::Host& host_;
  std::string output_directory_;
  std::string group_;
  DirectoryNames* names_;
};

/// Whether `name` is a temporary file that zip leaves in the archive's
/// directory when it is killed: "zi" and six letters or digits.
bool IsArchiverTemporary(std::string_view name);
