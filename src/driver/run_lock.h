// One run per home directory: the run holds an exclusive lock on a file in
// the home directory from before it reads anything it might change until
// it ends. A second run started meanwhile changes nothing.
#pragma once

#include <string_view>

#include "platform/platform.h"

/// The lock file in the home directory. -DelLogs never deletes it, and the
/// platform refuses to delete or rename it while it is held.
inline constexpr const char* kRunLockName = "TALVORN.LCK";

/// Takes the lock of `home_dir` (ending in the separator) into `lock`,
/// which the run keeps until the process ends (the kernel drops it however
/// the run ends). When another run holds it, says so on standard error
/// (with the holder's pid when its file names one) and ends with
/// kExitLocked; when the lock file cannot be made, says why and ends with
/// kExitConfiguration. A `home_dir` without the configuration file
/// `cfg_name` is left alone: nothing is made there.
void TakeRunLock(platform::Host& host, platform::ExclusiveLock& lock, std::string_view home_dir,
                 std::string_view cfg_name);
