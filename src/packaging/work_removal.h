// Removing a work directory once its group is announced. It is first
// renamed to a name that no group and no listing of work directories
// takes ("!" + group + ".DEL"), so that a crash part-way through deleting
// its files can never leave a smaller work directory that a later run
// would pack again, into an archive that lacks the files already gone.
#pragma once

#include <string>
#include <string_view>

#include "config/settings.h"
#include "runlog/run_log.h"

/// The name a finished work directory is renamed to before its files go,
/// in TMPPATH.
std::string RemovedWorkDirectoryPath(const RunSettings& settings, std::string_view group);

/// Takes `group`'s work directory out of the listing and deletes it with
/// every file in it (hidden ones included). False, with a level-1 line,
/// when it could not be taken out of the listing (a later run packs it
/// again). What cannot be deleted afterwards is logged and left.
bool RemoveWorkDirectory(platform::Host& host, const RunSettings& settings, RunLog& log,
                         std::string_view group);

/// Deletes what removals cut short by a crash left in TMPPATH, and new
/// work directories that filing never renamed into place.
void SweepRemovedWorkDirectories(platform::Host& host, const RunSettings& settings, RunLog& log);
