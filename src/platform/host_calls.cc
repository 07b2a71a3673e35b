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
    ::unlink, ::mkdir, ::rmdir, ::fsync, ::syncfs, ::ftruncate,
};

// The table a torn call is armed in. A torn call has the host call's own
// signature, so it cannot be handed its Host; this is set as it is armed,
// and each torn call puts the real one back first: it tears one call only.
HostCalls* armed_table = nullptr;

ssize_t TornWrite(int fd, const void* buffer, size_t size) {
  armed_table->write = kReal.write;
  if (size > 1) kReal.write(fd, buffer, size / 2);
  errno = EIO;
  return -1;
}

int TornRename(const char* from, const char* to) {
  armed_table->rename = kReal.rename;
  armed_table->renameat2 = kReal.renameat2;
  if (kReal.rename(from, to) != 0) return -1;
  errno = EIO;
  return -1;
}

int TornRenameAt(int from_dir, const char* from, int to_dir, const char* to,
                 unsigned int flags) {
  armed_table->rename = kReal.rename;
  armed_table->renameat2 = kReal.renameat2;
  if (kReal.renameat2(from_dir, from, to_dir, to, flags) != 0) return -1;
  errno = EIO;
  return -1;
}

ssize_t FailingRead(int, void*, size_t) {
  armed_table->read = kReal.read;
  errno = EIO;
  return -1;
}

// Half of what was asked for, then a failure.
ssize_t TornRead(int fd, void* buffer, size_t size) {
  armed_table->read = FailingRead;
  return kReal.read(fd, buffer, size > 1 ? size / 2 : size);
}

}  // namespace

const HostCalls& RealHostCalls() { return kReal; }

namespace internal {

void ArmTornCall(Host& host, testing::Operation operation) {
  HostCalls& table = host.calls();
  armed_table = &table;
  switch (operation) {
    case testing::Operation::kWrite: table.write = TornWrite; break;
    case testing::Operation::kRename:
      table.rename = TornRename;
      table.renameat2 = TornRenameAt;
      break;
    case testing::Operation::kRead: table.read = TornRead; break;
    default: break;
  }
}

void DisarmTornCalls(Host& host) {
  HostCalls& table = host.calls();
  table.write = table.write == TornWrite ? kReal.write : table.write;
  if (table.rename == TornRename) table.rename = kReal.rename;
  if (table.renameat2 == TornRenameAt) table.renameat2 = kReal.renameat2;
  if (table.read == TornRead || table.read == FailingRead) table.read = kReal.read;
}

}  // namespace internal
}  // namespace platform
