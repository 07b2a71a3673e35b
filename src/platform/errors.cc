// DOS error numbers: the one mapping from host errno, the last error, and
// the fault hook that tests arm through testing.h.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/internal.h"

namespace platform {
namespace {

DosError last_error = kNoError;
int last_host_errno = 0;

struct Fault {
  testing::Operation operation;
  int countdown;
  DosError error;
  bool persistent;
};
std::vector<Fault> faults;
int crash_countdown = 0;  // 0: no crash armed
int torn_countdown = 0;   // 0: no torn call armed
std::vector<testing::Operation> operations_seen;
int fault_countdown = 0;  // 0: no fault at a call number armed
DosError fault_at_error = kNoError;
int calls_seen = 0;

}  // namespace

DosError DosErrorFromErrno(int host_errno) {
  switch (host_errno) {
    case 0: return kNoError;
    case ENOENT: return kFileNotFound;
    case ENOTDIR: return kPathNotFound;
    case ENAMETOOLONG: return kPathNotFound;
    case EACCES: case EPERM: case EISDIR: case EROFS: case EEXIST:
    case ENOTEMPTY: case EBUSY: case ETXTBSY:
      return kAccessDenied;
    case EMFILE: case ENFILE: return kTooManyOpenFiles;
    case EBADF: return kInvalidHandle;
    case ENOMEM: return kNotEnoughMemory;
    case ENOEXEC: return kBadFormat;
    case EXDEV: return kNotSameDevice;
    case ENOSPC: case EFBIG: case EDQUOT: return kWriteFault;
    case EIO: return kReadFault;
    default: return kAccessDenied;
  }
}

DosError LastError() { return last_error; }
int LastHostErrno() { return last_host_errno; }

std::string DosErrorText(DosError error) {
  // Written as the host writes its own reasons ("Permission denied").
  switch (error) {
    case kNoError: return "No error";
    case kFileNotFound: return "File not found";
    case kPathNotFound: return "Path not found";
    case kTooManyOpenFiles: return "Too many open files";
    case kAccessDenied: return "Access denied";
    case kInvalidHandle: return "Invalid handle";
    case kNotEnoughMemory: return "Not enough memory";
    case kBadFormat: return "Not a program";
    case kNotSameDevice: return "Not the same device";
    case kNoMoreFiles: return "No more files";
    case kWriteFault: return "Write fault";
    case kReadFault: return "Read fault";
    case kSharingViolation: return "Sharing violation";
    case kFileExists: return "File exists";
    default: return "DOS error " + std::to_string(error);
  }
}

std::string HostErrorText(int host_errno) {
  if (host_errno == 0) return DosErrorText(last_error);
  return std::strerror(host_errno);
}

namespace internal {

DosError Fail(DosError error, int host_errno) {
  last_error = error;
  last_host_errno = host_errno;
  return error;
}

DosError FailFromErrno() {
  int saved = errno;
  return Fail(DosErrorFromErrno(saved), saved);
}

namespace {

// The fault InjectFault armed for this call of `operation`, if any.
DosError ArmedFault(testing::Operation operation) {
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    if (it->operation != operation) continue;
    if (--it->countdown > 0) return kNoError;
    DosError error = it->error;
    if (it->persistent) {
      it->countdown = 1;
    } else {
      faults.erase(it);
    }
    return Fail(error);
  }
  return kNoError;
}

}  // namespace

DosError InjectedFault(testing::Operation operation) {
  ++calls_seen;
  operations_seen.push_back(operation);
  // A torn call armed for the last call that never reached the host (a
  // sync, a refused handle) must not tear this one.
  DisarmTornCalls();
  if (crash_countdown > 0 && --crash_countdown == 0) std::_Exit(testing::kCrashExitCode);
  if (torn_countdown > 0 && --torn_countdown == 0) ArmTornCall(operation);
  if (fault_countdown > 0 && --fault_countdown == 0) return Fail(fault_at_error);
  return ArmedFault(operation);
}

DosError InjectedListingFault() { return ArmedFault(testing::Operation::kList); }

void ClearFaults() {
  faults.clear();
  crash_countdown = 0;
  fault_countdown = 0;
  torn_countdown = 0;
  ResetHostCalls();
}

}  // namespace internal

namespace testing {

void InjectCrash(int nth) { crash_countdown = nth; }

void InjectFaultAt(int nth, DosError error) {
  fault_countdown = nth;
  fault_at_error = error;
}

int FaultableCalls() { return calls_seen; }

void InjectTornAt(int nth) { torn_countdown = nth; }

bool IsTearable(Operation operation) {
  return operation == Operation::kWrite || operation == Operation::kRename;
}

std::vector<int> TearableCallsSince(int first) {
  std::vector<int> numbers;
  for (int n = first; n < static_cast<int>(operations_seen.size()); ++n) {
    if (IsTearable(operations_seen[n])) numbers.push_back(n - first + 1);
  }
  return numbers;
}

void InjectFault(Operation operation, int nth, DosError error,
                 bool persistent) {
  faults.push_back({operation, nth, error, persistent});
}

}  // namespace testing
}  // namespace platform
