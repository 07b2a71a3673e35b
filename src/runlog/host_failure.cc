// Log texts that name a host failure's path and reason.
#include "runlog/host_failure.h"

#include "platform/platform.h"

std::string WithReason(std::string_view text, std::string_view path,
                       const platform::Failure& failure) {
  std::string line(text);
  line += ' ';
  line += path;
  line += ": ";
  line += platform::FailureReason(failure);
  return line;
}

// Call this before another platform call can fail: both the error and the reason come from the
// host's record of the last failure, so a later failing call would be the one described.
std::string WithHostReason(platform::Host& host, std::string_view text, std::string_view path) {
  return WithReason(text, path, platform::FailureOf(host, platform::LastError(host)));
}

std::string WithFailedPathAndReason(platform::Host& host, std::string_view text) {
  return WithHostReason(host, text, platform::LastFailurePath(host));
}
