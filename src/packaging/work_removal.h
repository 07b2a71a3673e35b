// Removing a work directory once its group is announced. It is first
// renamed to a name that no group and no listing of work directories
// takes ("!" + group + ".DEL"), so that a crash part-way through deleting
// its files can never leave a smaller work directory that a later run
// would pack again, into an archive that lacks the files already gone.
// What others put there is given back under the group's name once the
// program's own files are gone.
#pragma once

#include <string>
#include <string_view>

#include "config/run_context.h"
#include "config/settings.h"
#include "runlog/run_log.h"

/// The name a finished work directory is renamed to before its files go,
/// in TMPPATH.
std::string RemovedWorkDirectoryPath(const RunSettings& settings, std::string_view group);

/// How the removal of a work directory ended.
enum class WorkRemoval {
  kRemoved,      // gone; others' entries (hidden files, subdirectories) left
                 // in the work directory, with a level-2 line naming them
  kNotTakenOut,  // still the work directory: a later run packs it again
  kLeftOver,     // out of the listing, but not all of it deleted: the next
                 // run's sweep finishes it
};

/// Takes `group`'s work directory out of the listing and deletes what the
/// program made or packed in it: every plain file and the kept contents
/// lines. Subdirectories and other hidden files are not the program's:
/// they stay, in the group's work directory under its own name, where the
/// next night files into them as before. Every failure is a level-1 line
/// naming the call that failed and the host's reason.
WorkRemoval RemoveWorkDirectory(RunContext& context, std::string_view group);

/// Finishes what removals cut short by a crash or a failure left in
/// TMPPATH, as RemoveWorkDirectory would have, and deletes new work
/// directories that filing never renamed into place. False, with a level-1
/// line for each, when something could not be listed, deleted or moved.
bool SweepRemovedWorkDirectories(RunContext& context);
