// One run per home directory: the run holds an exclusive lock on a file in
// the home directory from before it reads anything it might change until
// it ends. A second run started meanwhile changes nothing.
#pragma once

/// The lock file in the home directory. -DelLogs never deletes it, and the
/// platform refuses to delete or rename it while it is held.
inline constexpr const char* kRunLockName = "TALVORN.LCK";

/// Takes the home directory's lock for the rest of the run. When another
/// run holds it, says so on standard error (with the holder's pid when its
/// file names one) and ends with kExitLocked; when the lock file cannot be
/// made, says why and ends with kExitConfiguration. A home directory
/// without the configuration file is left alone: nothing is made there.
void TakeRunLock();
