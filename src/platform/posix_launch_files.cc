// The file services the launcher needs for its swap file: DOS's
// create-unique-file, and the network-drive query of a handle, which on
// POSIX reads the type of the file system that holds the file.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/host_calls.h"
#include "platform/host.h"
#include "platform/internal.h"

namespace platform {
namespace {

// More tries than names that clash in any directory the launcher picks.
constexpr int kUniqueAttempts = 0x10000;

// File system types (statfs f_type) whose files lie on another machine.
constexpr std::uint32_t kNetworkFileSystems[] = {
    0x6969,      // NFS
    0x517B,      // SMB
    0xFE534D42,  // SMB2
    0xFF534D42,  // CIFS
    0x01021997,  // 9P
    0x5346414F,  // AFS (OpenAFS)
    0x6B414653,  // AFS (kAFS)
    0x00C36400,  // Ceph
    0x73757245,  // Coda
    0x564C,      // NCP
    0x0BD00BD0,  // Lustre
    0x47504653,  // GPFS
    0x20030528,  // OrangeFS
};

// Eight upper-case hexadecimal digits: no two values give names that
// differ only in case.
std::string HexName(std::uint32_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string name(8, '0');
  for (int i = 7; i >= 0; --i, value >>= 4) name[i] = kDigits[value & 0xFu];
  return name;
}

std::uint32_t ClockValue(Host& host) {
  DateTime now = Now(host);
  return std::uint32_t(now.hour) << 24 | std::uint32_t(now.minute) << 16 |
         std::uint32_t(now.second) << 8 | std::uint32_t(now.hundredths);
}

// True when an entry of any spelling of `host_path` exists; `*checked` as
// ResolveMissingName gives it.
bool Taken(Host& host, const std::string& host_path, bool* checked) {
  struct stat st;
  *checked = false;
  if (::lstat(host_path.c_str(), &st) == 0) return true;
  std::string resolved = internal::ResolveMissingName(host, host_path, checked);
  return resolved != host_path && ::lstat(resolved.c_str(), &st) == 0;
}

Failure FailCreating(Host& host) {
  int saved = errno;
  // The directory is the parent of the new name: missing, it is the path.
  return internal::Fail(host, saved == ENOENT ? kPathNotFound : DosErrorFromErrno(saved), saved);
}

}  // namespace

Failure CreateUniqueFile(Host& host, std::string_view directory, FileHandle* file,
                          std::string* full_name) {
  file->handle = -1;
  full_name->clear();
  if (Failure fault = internal::InjectedFault(host, testing::Operation::kCreate); fault.failed()) return fault;
  if (Failure full = internal::CheckHandleAvailable(host); full.failed()) return full;
  std::string given(directory);
  if (!given.empty() && !IsPathDelimiter(given.back())) given += kPathSeparator;
  std::string host_directory = ResolveName(host, given);
  if (host_directory.back() != kPathSeparator) host_directory += kPathSeparator;

  std::uint32_t value = ClockValue(host);
  for (int attempt = 0; attempt < kUniqueAttempts; ++attempt, ++value) {
    std::string name = HexName(value);
    std::string host_path = host_directory + name;
    bool checked;
    if (Taken(host, host_path, &checked)) continue;
    if (!checked) host.names().BeforeOwnChange(host_path);
    int fd = host.calls().open(host_path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return FailCreating(host);
    host.names().AfterOwnChange(host_path, true);
    internal::FileIdentity identity;
    bool is_directory;
    internal::IdentifyOpened(fd, &identity, &is_directory);
    if (Failure error = internal::AdoptDescriptor(host, fd, Access::kReadWrite,
                                                   Sharing::kCompatibility, identity, file); error.failed()) {
      DeleteFile(host, host_path);
      return internal::FailAgain(host, error);
    }
    *full_name = given + name;
    return {};
  }
  return internal::Fail(host, kAccessDenied);
}

Failure IsNetworkDrive(Host& host, FileHandle file, bool* remote) {
  *remote = false;
  const internal::OpenFileEntry* open = internal::EntryOf(host, file);
  internal::PathCall call(host, internal::PathOf(open));
  internal::NameCall(host, "is network drive");
  if (open == nullptr) return internal::Fail(host, kInvalidHandle);
  if (open->descriptor < 0) return {};
  struct statfs fs;
  if (::fstatfs(open->descriptor, &fs) != 0) return internal::FailFromErrno(host);
  auto type = static_cast<std::uint32_t>(fs.f_type);
  for (std::uint32_t network : kNetworkFileSystems) {
    if (type == network) *remote = true;
  }
  return {};
}

}  // namespace platform
