// Log texts that name a host failure's path and reason.
#include "runlog/host_failure.h"

#include "platform/platform.h"

std::string LastFailureReason(platform::Host& host) {
  return platform::HostErrorText(host, platform::LastHostErrno(host));
}

std::string WithHostReason(platform::Host& host, std::string_view text, std::string_view path) {
  std::string line(text);
  line += ' ';
  line += path;
  line += ": ";
  line += LastFailureReason(host);
  return line;
}

std::string WithFailedPathAndReason(platform::Host& host, std::string_view text) {
  return WithHostReason(host, text, platform::LastFailurePath(host));
}
