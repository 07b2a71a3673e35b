// The spool lock: one writer of a numbered spool at a time, so that two
// never count on from the same highest number. It is an flock on the spool
// directory itself, so nothing is made in the spool for it and a writer
// that crashed leaves nothing that holds it. PARVOSET and talvorn-fetch
// take the same one.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

namespace spool {

class SpoolLock {
 public:
  enum class Result { kTaken, kHeld, kFailed };

  explicit SpoolLock(platform::Host& host) : lock_(host) {}

  /// Takes the lock of `directory` without waiting. kHeld when another
  /// process holds it: Holder() then gives its pid as the host names it
  /// (empty when it names none). kFailed when the directory cannot be
  /// opened or locked (a missing spool): failure() tells why.
  Result Take(std::string_view directory);

  /// Drops the lock; so does the object's end.
  void Release() { lock_.Release(); }
  bool IsHeld() const { return lock_.IsHeld(); }
  const std::string& Holder() const { return holder_; }
  const platform::Failure& failure() const { return lock_.failure(); }

 private:
  platform::ExclusiveLock lock_;
  std::string holder_;
};

}  // namespace spool
