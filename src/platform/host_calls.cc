// The table of host calls and the torn calls that a fault loop puts into it
// for one call.
#include "platform/host_calls.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host.h"
#include "platform/internal.h"

namespace platform {
namespace {

int OpenFile3(const char* path, int flags, mode_t mode) { return ::open(path, flags, mode); }

const HostCalls kReal = {
    OpenFile3, ::read, ::pread, ::write, ::rename, ::renameat2, ::link,
    ::linkat, ::unlink, ::mkdir, ::rmdir, ::fsync, ::syncfs, ::ftruncate,
};

}  // namespace

const HostCalls& RealHostCalls() { return kReal; }

namespace internal {

// Each torn call puts the real entry back before it does its part, so that
// it tears one call only. Putting it back destroys the lambda that runs,
// so each takes its table into a local first and touches nothing of its
// own after.
void ArmTornCall(Host& host, testing::Operation operation) {
  HostCalls& table = host.calls();
  HostCalls* armed = &table;
  switch (operation) {
    case testing::Operation::kWrite:
      table.write = [armed](int fd, const void* buffer, size_t size) -> ssize_t {
        HostCalls* calls = armed;
        calls->write = kReal.write;
        if (size > 1) kReal.write(fd, buffer, size / 2);
        errno = EIO;
        return -1;
      };
      break;
    case testing::Operation::kRename:
      table.rename = [armed](const char* from, const char* to) {
        HostCalls* calls = armed;
        calls->rename = kReal.rename;
        calls->renameat2 = kReal.renameat2;
        calls->linkat = kReal.linkat;
        if (kReal.rename(from, to) != 0) return -1;
        errno = EIO;
        return -1;
      };
      table.renameat2 = [armed](int from_dir, const char* from, int to_dir, const char* to,
                                unsigned int flags) {
        HostCalls* calls = armed;
        calls->rename = kReal.rename;
        calls->renameat2 = kReal.renameat2;
        calls->linkat = kReal.linkat;
        if (kReal.renameat2(from_dir, from, to_dir, to, flags) != 0) return -1;
        errno = EIO;
        return -1;
      };
      // Naming a file made without a name is a rename of a kind: the name
      // is made, and the call says it failed.
      table.linkat = [armed](int from_dir, const char* from, int to_dir, const char* to,
                             int flags) {
        HostCalls* calls = armed;
        calls->rename = kReal.rename;
        calls->renameat2 = kReal.renameat2;
        calls->linkat = kReal.linkat;
        if (kReal.linkat(from_dir, from, to_dir, to, flags) != 0) return -1;
        errno = EIO;
        return -1;
      };
      break;
    case testing::Operation::kRead:
      // Half of what was asked for, then a failure.
      table.read = [armed](int fd, void* buffer, size_t size) {
        HostCalls* calls = armed;
        calls->read = [calls](int, void*, size_t) -> ssize_t {
          HostCalls* same = calls;
          same->read = kReal.read;
          errno = EIO;
          return -1;
        };
        return kReal.read(fd, buffer, size > 1 ? size / 2 : size);
      };
      break;
    default: return;
  }
  host.errors().torn_armed = true;
}

void DisarmTornCalls(Host& host) {
  if (!host.errors().torn_armed) return;
  host.errors().torn_armed = false;
  HostCalls& table = host.calls();
  table.write = kReal.write;
  table.rename = kReal.rename;
  table.renameat2 = kReal.renameat2;
  table.linkat = kReal.linkat;
  table.read = kReal.read;
}

}  // namespace internal
}  // namespace platform
