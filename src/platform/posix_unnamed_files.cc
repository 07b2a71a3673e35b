// Files written before they have a name (O_TMPFILE), for a writer that puts
// a batch down, syncs it, and only then names each file: no entry is made
// and taken away again for a temporary, so naming is the one change of the
// directory per file, and what a crash cuts short leaves no name behind.
//
// A descriptor without a name can be linked by anyone through its
// /proc/self/fd entry (with AT_SYMLINK_FOLLOW); linking it by the
// descriptor itself (AT_EMPTY_PATH) needs a capability an ordinary user
// lacks. Without /proc there is no way to name one, so it is not made.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/host_calls.h"
#include "platform/host.h"
#include "platform/internal.h"

namespace platform {
namespace {

using testing::Operation;

bool ProcDescriptorsVisible() {
  static const bool visible = ::access("/proc/self/fd", X_OK) == 0;
  return visible;
}

// The errors by which open says it makes no file without a name: the file
// system has none (EOPNOTSUPP), or the kernel does not know the flag and
// takes the call as an open of the directory for writing (EISDIR).
bool MeansUnsupported(int host_errno) {
  return host_errno == EOPNOTSUPP || host_errno == EISDIR || host_errno == EINVAL;
}

}  // namespace

UnnamedFile::~UnnamedFile() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

UnnamedFile::UnnamedFile(UnnamedFile&& other) noexcept : descriptor_(other.descriptor_) {
  other.descriptor_ = -1;
}

UnnamedFile& UnnamedFile::operator=(UnnamedFile&& other) noexcept {
  if (this != &other) {
    if (descriptor_ >= 0) ::close(descriptor_);
    descriptor_ = other.descriptor_;
    other.descriptor_ = -1;
  }
  return *this;
}

Failure WriteUnnamedFile(Host& host, std::string_view directory, std::string_view data,
                         UnnamedFile* file, bool* unsupported) {
  internal::PathCall call(host, directory);
  *unsupported = false;
  if (!ProcDescriptorsVisible()) {
    *unsupported = true;
    return internal::Fail(host, kAccessDenied, ENOENT);
  }
  if (Failure fault = internal::InjectedFault(host, Operation::kCreate); fault.failed()) return fault;
  std::string exact(directory);
  int fd = host.calls().open(exact.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  if (fd < 0) {
    int saved = errno;
    *unsupported = MeansUnsupported(saved);
    return internal::Fail(host, DosErrorFromErrno(saved), saved);
  }
  UnnamedFile made;
  made.descriptor_ = fd;
  Failure error = internal::InjectedFault(host, Operation::kWrite);
  if (!error.failed()) error = internal::WriteAll(host, fd, data);
  if (error.failed()) return error;  // closing it drops what was written
  *file = std::move(made);
  return {};
}

std::size_t RaiseOpenFileLimit(Host&) {
  struct rlimit limit;
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  if (limit.rlim_cur < limit.rlim_max) {
    struct rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  return limit.rlim_cur == RLIM_INFINITY ? SIZE_MAX : static_cast<std::size_t>(limit.rlim_cur);
}

Failure NameUnnamedFile(Host& host, UnnamedFile* file, std::string_view path) {
  internal::PathCall call(host, path);
  if (Failure fault = internal::InjectedFault(host, Operation::kRename); fault.failed()) return fault;
  if (!file->IsOpen()) return internal::Fail(host, kInvalidHandle);
  char source[40];
  std::snprintf(source, sizeof source, "/proc/self/fd/%d", file->descriptor_);
  std::string target(path);
  host.names().BeforeOwnChange(target);
  if (host.calls().linkat(AT_FDCWD, source, AT_FDCWD, target.c_str(), AT_SYMLINK_FOLLOW) != 0) {
    int saved = errno;
    // EEXIST is DOS's refusal to replace (kAccessDenied), as for a rename.
    return internal::Fail(host, DosErrorFromErrno(saved), saved);
  }
  host.names().AfterOwnChange(target, true);
  *file = UnnamedFile();
  return {};
}

}  // namespace platform
