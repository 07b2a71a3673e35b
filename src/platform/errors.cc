// DOS error numbers: the one mapping from host errno, the last error and
// its path, and the fault hook that tests arm through testing.h.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/host.h"
#include "platform/internal.h"

namespace platform {

// Turns host errno values into DOS error numbers, keeps the last failure in the Host's ErrorState,
// and lets tests make chosen calls fail. A new failure goes through Fail, which adds the call name
// and path that NameCall and PathCall left in that state, so both have to be set before the
// failure is recorded. InjectedFault, asked ahead of a host call, logs the call and runs down the
// armed countdowns. The testing functions set those countdowns and read the logs back by position.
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

DosError LastError(Host& host) { return host.errors().last_failure.error; }
int LastHostErrno(Host& host) { return host.errors().last_failure.host_errno; }
std::string LastFailurePath(Host& host) { return host.errors().last_failure.path; }

// The recorded errno, call and path are handed out only when the recorded error is the one asked
// about; otherwise the result carries the bare number, so details of an unrelated failure are not
// attached to it.
Failure FailureOf(Host& host, DosError error) {
  if (error == kNoError) return {};
  const Failure& last = host.errors().last_failure;
  if (last.error == error) return last;
  return Failure{error, 0, {}, {}};
}

// The host's reason is the finer one: ENOTEMPTY and EROFS both map to kAccessDenied but read
// differently here. An errno of 0 marks a failure with no host reason, so the DOS text is used.
std::string FailureReason(const Failure& failure) {
  if (failure.host_errno == 0) return DosErrorText(failure.error);
  return std::strerror(failure.host_errno);
}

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

std::string HostErrorText(Host& host, int host_errno) {
  if (host_errno == 0) return DosErrorText(LastError(host));
  return std::strerror(host_errno);
}

namespace internal {

Failure Fail(Host& host, DosError error, int host_errno) {
  ErrorState& errors = host.errors();
  // The path is copied, because call_path is only a view of text that may be gone once the call
  // returns.
  Failure failure{error, host_errno, errors.call_name, std::string(errors.call_path)};
  errors.last_failure = failure;
  return failure;
}

// Records an earlier failure again with its own call name and path, where Fail would put in those
// of the call now under way.
Failure FailAgain(Host& host, const Failure& failure) {
  host.errors().last_failure = failure;
  return failure;
}

Failure FailFromErrno(Host& host) {
  int saved = errno;
  return Fail(host, DosErrorFromErrno(saved), saved);
}

Failure FailWritingFromErrno(Host& host) {
  int saved = errno;
  // EIO is a read fault to the mapping, which serves reads and names; what
  // a write, a sync or a close reports is the data that did not get out.
  return Fail(host, saved == EIO ? kWriteFault : DosErrorFromErrno(saved), saved);
}

// Goes on after short writes: 10 bytes of which the host takes 4 need a second call for the other
// 6. Empty data makes no call and succeeds. After a failure the bytes already written stay in the
// file.
Failure WriteAll(Host& host, int fd, std::string_view data) {
  for (std::size_t done = 0; done < data.size();) {
    ssize_t put = host.calls().write(fd, data.data() + done, data.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return FailWritingFromErrno(host);
    // A result of 0 sets no errno and makes no progress, so going round again could loop without
    // end.
    if (put == 0) return Fail(host, kWriteFault);
    done += static_cast<std::size_t>(put);
  }
  return {};
}

std::string_view OperationName(testing::Operation operation) {
  switch (operation) {
    case testing::Operation::kOpen: return "open";
    case testing::Operation::kCreate: return "create";
    case testing::Operation::kRead: return "read";
    case testing::Operation::kWrite: return "write";
    case testing::Operation::kClose: return "close";
    case testing::Operation::kDelete: return "delete";
    case testing::Operation::kRename: return "rename";
    case testing::Operation::kMakeDirectory: return "make directory";
    case testing::Operation::kSetFileTime: return "set file time";
    case testing::Operation::kTruncate: return "truncate";
    case testing::Operation::kSync: return "sync";
    case testing::Operation::kList: return "list";
  }
  return "";
}

void NameCall(Host& host, std::string_view name) { host.errors().call_name = name; }

// Remembers the path of the enclosing call so that the destructor can put it back; nested calls
// thus each report their own path. The text behind `path` must live as long as this object.
PathCall::PathCall(Host& host, std::string_view path)
    : call_path_(host.errors().call_path), outer_(call_path_) {
  call_path_ = path;
}

PathCall::~PathCall() { call_path_ = outer_; }

namespace {

// The fault InjectFault armed for this call of `operation`, if any.
Failure ArmedFault(Host& host, testing::Operation operation) {
  if (operation == testing::Operation::kList) ++host.errors().listing_steps;
  std::vector<ErrorState::Fault>& faults = host.errors().faults;
  for (auto it = faults.begin(); it != faults.end(); ++it) {
    if (it->operation != operation) continue;
    // Armed with 3, the countdown goes to 2, then 1, and the third matching call fails. Only the
    // first entry for the operation is counted down; a later one waits until that is erased.
    if (--it->countdown > 0) return {};
    DosError error = it->error;
    if (it->persistent) {
      it->countdown = 1;
    } else {
      faults.erase(it);
    }
    return Fail(host, error);
  }
  return {};
}

}  // namespace

Failure InjectedFault(Host& host, testing::Operation operation) {
  ErrorState& e = host.errors();
  NameCall(host, OperationName(operation));
  if (!e.test_hooks) return {};
  ++e.calls_seen;
  e.operations_seen.push_back(operation);
  e.paths_seen.emplace_back(e.call_path);
  if (operation == testing::Operation::kList) e.listings_seen.emplace_back(e.call_path);
  // A torn call armed for the last call that never reached the host (a
  // sync, a refused handle) must not tear this one.
  DisarmTornCalls(host);
  // std::_Exit runs no destructors and flushes no streams, so the process stops as if killed just
  // before this host call. The first test keeps an unarmed 0 from counting below zero.
  if (e.crash_countdown > 0 && --e.crash_countdown == 0) std::_Exit(testing::kCrashExitCode);
  if (e.torn_countdown > 0 && --e.torn_countdown == 0) ArmTornCall(host, operation);
  if (e.fault_countdown > 0 && --e.fault_countdown == 0) return Fail(host, e.fault_at_error);
  return ArmedFault(host, operation);
}

// Consults the kList faults without counting a faultable call: calls_seen and the crash, torn and
// numbered countdowns stay as they are.
Failure InjectedListingFault(Host& host) {
  NameCall(host, OperationName(testing::Operation::kList));
  if (!host.errors().test_hooks) return {};
  host.errors().listings_seen.emplace_back(host.errors().call_path);
  return ArmedFault(host, testing::Operation::kList);
}

void ClearFaults(Host& host) {
  ErrorState& e = host.errors();
  e.faults.clear();
  e.crash_countdown = 0;
  e.fault_countdown = 0;
  e.torn_countdown = 0;
  e.torn_armed = false;
  host.calls() = RealHostCalls();
}

}  // namespace internal

namespace testing {

// Counts from now on: 1 stops at the next faultable call, and 0 disarms.
void InjectCrash(Host& host, int nth) {
  host.errors().test_hooks = true;
  host.errors().crash_countdown = nth;
}

void InjectFaultAt(Host& host, int nth, DosError error) {
  internal::ErrorState& e = host.errors();
  e.test_hooks = true;
  e.fault_countdown = nth;
  e.fault_at_error = error;
}

int FaultableCalls(Host& host) { return host.errors().calls_seen; }

int ListingSteps(Host& host) { return host.errors().listing_steps; }

void InjectTornAt(Host& host, int nth) {
  host.errors().test_hooks = true;
  host.errors().torn_countdown = nth;
}

bool IsTearable(Operation operation) {
  return operation == Operation::kWrite || operation == Operation::kRename;
}

// The numbers count from 1 at `first`, as InjectTornAt counts: with `first` 5, a write at index 7
// gives 3.
std::vector<int> TearableCallsSince(Host& host, int first) {
  const std::vector<Operation>& operations_seen = host.errors().operations_seen;
  std::vector<int> numbers;
  for (int n = first; n < static_cast<int>(operations_seen.size()); ++n) {
    if (IsTearable(operations_seen[n])) numbers.push_back(n - first + 1);
  }
  return numbers;
}

std::vector<CallSeen> CallsSince(Host& host, int first) {
  const internal::ErrorState& e = host.errors();
  std::vector<CallSeen> calls;
  for (std::size_t n = first; n < e.operations_seen.size(); ++n) {
    calls.push_back({e.operations_seen[n], e.paths_seen[n]});
  }
  return calls;
}

int ListingChecks(Host& host) { return static_cast<int>(host.errors().listings_seen.size()); }

// `first` must lie between 0 and ListingChecks, or the iterator range is invalid.
std::vector<std::string> ListingsSince(Host& host, int first) {
  const std::vector<std::string>& seen = host.errors().listings_seen;
  return std::vector<std::string>(seen.begin() + first, seen.end());
}

void InjectFault(Host& host, Operation operation, int nth, DosError error,
                 bool persistent) {
  host.errors().test_hooks = true;
  host.errors().faults.push_back({operation, nth, error, persistent});
}

}  // namespace testing
}  // namespace platform
