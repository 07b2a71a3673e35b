// Exclusive locks with flock(2): the kernel drops a lock with the last
// descriptor of its holder, so a lock never outlives a run that crashed
// and no file has to be cleaned up by hand. The file of a held lock is
// never deleted or renamed by the program: a second run would then lock a
// new file and both would run.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/host.h"
#include "platform/internal.h"

namespace platform {
namespace {

// The pid at the start of the holder's file; empty when none is there.
// A holder that has just taken the lock writes its pid at once, so an
// empty file, or one still naming an earlier holder that is gone, is read
// again for a little while.
std::string ReadHolder(int fd) {
  for (int attempt = 0; attempt < 20; ++attempt) {
    char buffer[32] = {};
    ssize_t got = ::pread(fd, buffer, sizeof buffer - 1, 0);
    std::string text = got > 0 ? std::string(buffer, static_cast<std::size_t>(got)) : "";
    std::string pid = text.substr(0, text.find_first_not_of("0123456789"));
    if (!pid.empty() && pid.size() < 10) {
      pid_t holder = static_cast<pid_t>(std::stol(pid));
      if (holder > 0 && (::kill(holder, 0) == 0 || errno == EPERM)) return pid;
    }
    timespec pause{0, 10'000'000};
    ::nanosleep(&pause, nullptr);
  }
  return "";
}

// The pid that the kernel's lock table gives for the flock on the file
// `st` names: a lock on a directory has no file to write a pid into.
std::string LockTableHolder(const struct stat& st) {
  int fd = ::open("/proc/locks", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return "";
  std::string table;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) {
    table.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(fd);
  // "1: FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF": the device in hex.
  char device[32];
  std::snprintf(device, sizeof device, "%02x:%02x:%llu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long long>(st.st_ino));
  std::size_t at = 0;
  while (at < table.size()) {
    std::size_t end = table.find('\n', at);
    if (end == std::string::npos) end = table.size();
    std::string line = table.substr(at, end - at);
    at = end + 1;
    if (line.find(" FLOCK ") == std::string::npos || line.find(" -> ") != std::string::npos) {
      continue;  // another kind of lock, or one that waits
    }
    std::size_t place = line.find(std::string(" ") + device + " ");
    if (place == std::string::npos) continue;
    std::size_t pid_end = place;
    std::size_t pid_start = line.rfind(' ', pid_end - 1);
    if (pid_start == std::string::npos) continue;
    std::string pid = line.substr(pid_start + 1, pid_end - pid_start - 1);
    if (!pid.empty() && pid.find_first_not_of("0123456789") == std::string::npos) return pid;
  }
  return "";
}

}  // namespace

bool internal::IsHeldLockFile(Host& host, std::uint64_t device, std::uint64_t inode) {
  for (const HeldLockFile& held : host.process().held_locks) {
    if (held.device == device && held.inode == inode) return true;
  }
  return false;
}

ExclusiveLock::~ExclusiveLock() { Release(); }

void ExclusiveLock::Release() {
  if (fd_ < 0) return;
  struct stat st;
  if (::fstat(fd_, &st) == 0) {
    std::vector<internal::HeldLockFile>& held = host().process().held_locks;
    for (auto it = held.begin(); it != held.end(); ++it) {
      if (it->device == st.st_dev && it->inode == st.st_ino) {
        held.erase(it);
        break;
      }
    }
  }
  ::close(fd_);  // drops the lock
  fd_ = -1;
}

ExclusiveLock::Result ExclusiveLock::Refuse(Failure failure) {
  failure_ = std::move(failure);
  return Result::kFailed;
}

ExclusiveLock::Result ExclusiveLock::Take(int fd, bool pid_file, bool write_pid) {
  Host& host = this->host();
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int saved = errno;
    if (saved == EWOULDBLOCK) {
      if (pid_file) holder_ = ReadHolder(fd);
      ::close(fd);
      return Result::kHeld;
    }
    ::close(fd);
    return Refuse(internal::Fail(host, DosErrorFromErrno(saved), saved));
  }
  if (write_pid) {
    // Written over the old pid, then cut to it: at no instant does the
    // file begin with anything but a whole pid, or nothing.
    std::string pid = std::to_string(::getpid()) + "\n";
    if (::pwrite(fd, pid.data(), pid.size(), 0) != static_cast<ssize_t>(pid.size()) ||
        ::ftruncate(fd, static_cast<off_t>(pid.size())) != 0) {
      // The lock holds without the pid; a refused run just cannot name it.
    }
  }
  struct stat st;
  if (::fstat(fd, &st) == 0) {
    host.process().held_locks.push_back(
        {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
  }
  fd_ = fd;
  return Result::kTaken;
}

ExclusiveLock::Result ExclusiveLock::TakeFile(std::string_view path) {
  Host& host = this->host();
  internal::PathCall call(host, path);
  Release();
  holder_.clear();
  failure_ = {};
  std::string name = ResolveName(host, path);
  // Named after the look-up of the name, which may list the directory.
  internal::NameCall(host, "lock");
  int fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0644);
  bool writable = fd >= 0;
  // flock needs no write access: a file this user may only read (one
  // another user's run left) locks as well; only the pid is not written.
  if (fd < 0 && (errno == EACCES || errno == EPERM || errno == EROFS)) {
    int saved = errno;
    fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY);
    if (fd < 0) errno = saved;
  }
  if (fd < 0) return Refuse(internal::FailFromErrno(host));
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return Refuse(internal::Fail(host, kAccessDenied));
  }
  return Take(fd, true, writable);
}

ExclusiveLock::Result ExclusiveLock::TakeDirectory(std::string_view path, std::string* holder) {
  Host& host = this->host();
  internal::PathCall call(host, path);
  Release();
  holder_.clear();
  failure_ = {};
  std::string name = ResolveName(host, path);
  // Named after the look-up of the name, which may list the directory.
  internal::NameCall(host, "lock");
  int fd = ::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return Refuse(internal::FailFromErrno(host));
  struct stat st;
  bool known = ::fstat(fd, &st) == 0;
  Result result = Take(fd, false, false);
  if (result == Result::kHeld) holder_ = known ? LockTableHolder(st) : "";
  if (holder != nullptr) *holder = holder_;
  return result;
}

}  // namespace platform
