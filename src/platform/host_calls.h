// The host calls that read, write, name and remove files, reached through
// one table, as SQLite's os_unix.c reaches its system calls: a test can put
// into an entry a function that does part of the work and then fails (a
// write that puts down half its bytes, a rename that happens but reports
// failure, a read that gives fewer bytes), which a refusal before the call
// never shows. Each Host has its table (Host::calls()); an entry may hold
// what it needs of its Host, as a torn call does to put the real entry
// back. A test that changes an entry puts the real one back
// (testing::ResetAll does). Only the platform and the tests include this
// header.
#pragma once

#include <sys/types.h>

#include <functional>

namespace platform {

struct HostCalls {
  std::function<int(const char* path, int flags, mode_t mode)> open;
  std::function<ssize_t(int fd, void* buffer, size_t size)> read;
  std::function<ssize_t(int fd, void* buffer, size_t size, off_t offset)> pread;
  std::function<ssize_t(int fd, const void* buffer, size_t size)> write;
  std::function<int(const char* from, const char* to)> rename;
  std::function<int(int from_dir, const char* from, int to_dir, const char* to,
                   unsigned int flags)> renameat2;
  std::function<int(const char* from, const char* to)> link;
  std::function<int(int from_dir, const char* from, int to_dir, const char* to, int flags)> linkat;
  std::function<int(const char* path)> unlink;
  std::function<int(const char* path, mode_t mode)> mkdir;
  std::function<int(const char* path)> rmdir;
  std::function<int(int fd)> fsync;
  std::function<int(int fd)> syncfs;
  std::function<int(int fd, off_t length)> ftruncate;
};

/// The host's own functions.
const HostCalls& RealHostCalls();

}  // namespace platform
