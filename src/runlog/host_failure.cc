// Log texts that name a host failure's path and reason.
#include "runlog/host_failure.h"

#include "platform/platform.h"

namespace {

// Words for the DOS errors the platform gives without an errno behind
// them (a refusal of its own, or a fault a test injected).
std::string DosErrorWords(platform::DosError error) {
  switch (error) {
    case platform::kFileNotFound: return "File not found";
    case platform::kPathNotFound: return "Path not found";
    case platform::kTooManyOpenFiles: return "Too many open files";
    case platform::kAccessDenied: return "Access denied";
    case platform::kNotEnoughMemory: return "Not enough memory";
    case platform::kWriteFault: return "Write fault";
    case platform::kReadFault: return "Read fault";
    case platform::kSharingViolation: return "Sharing violation";
    case platform::kFileExists: return "File exists";
    default: return "DOS error " + std::to_string(error);
  }
}

}  // namespace

std::string LastFailureReason() {
  int host_errno = platform::LastHostErrno();
  if (host_errno != 0) return platform::HostErrorText(host_errno);
  return DosErrorWords(platform::LastError());
}

std::string WithHostReason(std::string_view text, std::string_view path) {
  std::string line(text);
  line += ' ';
  line += path;
  line += ": ";
  line += LastFailureReason();
  return line;
}
