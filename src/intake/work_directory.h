// A group's work directory, TMPPATH followed by the group name, as filing
// meets it: made with its first description entries when missing, and the
// entries of its FAQ files, one each.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "common/run_end.h"
#include "config/settings.h"
#include "intake/kept_lists.h"
#include "run/run_context.h"
#include "runlog/run_log.h"

/// The file name in a contents line is filled with blanks to this width.
inline constexpr std::size_t kContentsNameWidth = 12;

/// The work directory of `group`: TMPPATH followed by the group name.
std::string WorkDirectoryPath(const RunSettings& settings, std::string_view group);

/// `directory`, the separator and `name`.
std::string InDirectory(const std::string& directory, std::string_view name);

/// True when an entry of any kind is at `path` (exact name, no pattern).
bool EntryExists(platform::Host& host, const std::string& path);

/// The name a new work directory is made under with its first files before
/// it is renamed into place: "!" + its name + ".NEW" beside it.
std::string UnfinishedWorkDirectoryPath(const std::string& directory);

/// One group's work directory as filing meets it, built with the run's
/// context (whose settings give MAKE4DOS, MAKEDIZ and CHARSET, and whose
/// log gets the lines), the lists the run keeps open and the directory's
/// path.
class WorkDirectory {
 public:
  WorkDirectory(RunContext& context, KeptLists& lists, std::string directory)
      : context_(context), lists_(lists), directory_(std::move(directory)) {}

  /// Makes the directory when it does not exist (whole: made under
  /// UnfinishedWorkDirectoryPath first), with the DESCRIPT.ION entries of
  /// CONTENTS.LST and DESCRIPT.ION under MAKE4DOS, and writes FILE_ID.DIZ
  /// from `description` under MAKEDIZ when it is missing (with its entry).
  /// Gives the end of the run (exit code 6, with "Couldn't create TmpDir"
  /// logged at level 0) when the directory cannot be made. `*prepared` is
  /// false when a new one's first files could not be written: it is not
  /// made then. `*whole` tells whether the directory now has all its first
  /// files (an existing one may still lack a FILE_ID.DIZ that could not be
  /// written), so that later FAQs need not look again.
  [[nodiscard]] RunEndOrNone Prepare(std::string_view description, bool* prepared, bool* whole);

  /// Makes sure FAQ file `file_name` has its entry in the directory's
  /// CONTENTS.$$$ (the name filled to 12 columns, a blank, `subject`) and
  /// under MAKE4DOS in its DESCRIPT.ION: an entry is added only when no line
  /// for that name is there, so filing the same file again, after a crash
  /// say, never gives it a second one. The first failure when an entry is
  /// missing afterwards (a list that could not be read or written).
  platform::Failure AddFaqEntries(std::string_view file_name, std::string_view subject);

 private:
  bool AddFirstFiles(const std::string& directory, std::string_view description, bool is_new);
  RunEnd CannotCreate(const std::string& unfinished, const platform::Failure& failure);

  RunContext& context_;
  KeptLists& lists_;
  std::string directory_;
};
