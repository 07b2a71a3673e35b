// Removing a work directory once its group is announced. It is first
// renamed to a name that no group and no listing of work directories
// takes ("!" + group + ".DEL"), so that a crash part-way through deleting
// its files can never leave a smaller work directory that a later run
// would pack again, into an archive that lacks the files already gone.
// What others put there is given back under the group's name once the
// program's own files are gone. The rename is also what commits the
// group's announcement: it comes after the archive and the TIC file's
// text are written and before the TIC file takes its place, and while the
// removed directory is there the group's journal in its output directory
// is one of an announced attempt, to be finished and never undone. The
// packing pass removes it only once the output directory's DESCRIPT.ION
// holds the group's entries, so a removed directory found by a later run
// also means that they are to be written.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "config/settings.h"
#include "runlog/run_log.h"

struct RunContext;

/// The name a finished work directory is renamed to before its files go,
/// in TMPPATH.
std::string RemovedWorkDirectoryPath(const RunSettings& settings, std::string_view group);

/// How the removal of a work directory ended.
enum class WorkRemoval {
  kRemoved,      // gone; others' entries (hidden files, subdirectories) left
                 // in the work directory, with a level-2 line naming them
  kNotTakenOut,  // still the work directory, nothing announced: a later run
                 // packs it again
  kLeftOver,     // out of the listing and announced, but not all of its
                 // clean-up done: the next run's sweep finishes it
};

/// Takes `group`'s work directory out of filing's and packing's way,
/// renamed to RemovedWorkDirectoryPath. This one rename commits an
/// announced group: no run packs that directory again, and what is left of
/// the group's clean-up is the next run's sweep's. False, with a level-1
/// line naming the rename and the host's reason, when the directory stays.
bool TakeOutWorkDirectory(platform::Host& host, const RunSettings& settings, RunLog& log,
                          std::string_view group);

/// Gives a work directory that TakeOutWorkDirectory took out its name
/// again, for the group to be packed again. The rename's failure when it
/// stays out.
platform::Failure PutBackWorkDirectory(platform::Host& host, const RunSettings& settings,
                                       std::string_view group);

/// Deletes what the program made or packed in `group`'s taken-out work
/// directory: every plain file and the kept contents lines, then the
/// directory. Subdirectories and other hidden files are not the program's:
/// they go back to the group's work directory under its own name, where
/// the next night files into them as before, with a level-2 line naming
/// them. Every failure is a level-1 line naming the call that failed and
/// the host's reason, and leaves the rest to the next run's sweep
/// (kLeftOver).
WorkRemoval FinishWorkRemoval(RunContext& context, std::string_view group);

/// Finishes what an announcement of `group` left outside TMPPATH; false
/// when some of it stays.
using AnnouncementFinisher = std::function<bool(std::string_view group)>;

/// Finishes what removals cut short by a crash or a failure left in
/// TMPPATH, as FinishWorkRemoval would have, each after
/// `finish_announcement` of its group succeeded (else it stays, for the
/// next run to try again), and deletes new work directories that filing
/// never renamed into place. False, with a level-1 line for each, when
/// something could not be listed, deleted or moved.
bool SweepRemovedWorkDirectories(RunContext& context,
                                 const AnnouncementFinisher& finish_announcement);
