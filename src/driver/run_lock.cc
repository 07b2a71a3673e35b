// The home directory's run lock.
#include "driver/run_lock.h"

#include <string>

#include "common/exit_codes.h"
#include "common/files.h"
#include "platform/platform.h"

void TakeRunLock(platform::Host& host, platform::ExclusiveLock& lock, std::string_view home_dir,
                 std::string_view cfg_name) {
  std::string home(home_dir);
  if (!FileExists(host, home + std::string(cfg_name))) return;
  std::string path = home + kRunLockName;
  switch (lock.TakeFile(path)) {
    case platform::ExclusiveLock::Result::kTaken:
      return;
    case platform::ExclusiveLock::Result::kHeld:
      platform::ErrorWriteLine(host, "Another run holds the lock " + path +
                               (lock.holder().empty() ? "" : " (pid " + lock.holder() + ")") +
                               ".. This run changed nothing.");
      platform::EndProgram(host, kExitLocked);
    case platform::ExclusiveLock::Result::kFailed:
      break;
  }
  platform::ErrorWriteLine(
      host, "Couldn't create the lock file " + path + ": " +
                platform::FailureReason(lock.failure()) + ".. Cannot continue.");
  platform::EndProgram(host, kExitConfiguration);
}
