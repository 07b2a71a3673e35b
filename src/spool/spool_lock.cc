/*
 * Maps the platform lock's outcome to the spool's own, clearing the holder first so no earlier pid
 * lingers.
 */
#include "spool/spool_lock.h"

namespace spool {

SpoolLock::Result SpoolLock::Take(std::string_view directory) {
  holder_.clear();
  switch (lock_.TakeDirectory(directory, &holder_)) {
    case platform::ExclusiveLock::Result::kTaken:
      return Result::kTaken;
    case platform::ExclusiveLock::Result::kHeld:
      return Result::kHeld;
    default:
      return Result::kFailed;
  }
}

}  // namespace spool
