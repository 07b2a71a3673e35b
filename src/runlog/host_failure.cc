// Log texts that name a host failure's path and reason.
#include "runlog/host_failure.h"

#include "platform/platform.h"

std::string LastFailureReason() { return platform::HostErrorText(platform::LastHostErrno()); }

std::string WithHostReason(std::string_view text, std::string_view path) {
  std::string line(text);
  line += ' ';
  line += path;
  line += ": ";
  line += LastFailureReason();
  return line;
}

std::string WithFailedPathAndReason(std::string_view text) {
  return WithHostReason(text, platform::LastFailurePath());
}
