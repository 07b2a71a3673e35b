// The host calls that read, write, name and remove files, reached through
// one table, as SQLite's os_unix.c reaches its system calls: a test can put
// into an entry a function that does part of the work and then fails (a
// write that puts down half its bytes, a rename that happens but reports
// failure, a read that gives fewer bytes), which a refusal before the call
// never shows. Each Host has its table (Host::calls()); a test that changes
// an entry puts the real one back (testing::ResetAll does). Only the
// platform and the tests include this header.
#pragma once

#include <sys/types.h>

namespace platform {

struct HostCalls {
  int (*open)(const char* path, int flags, mode_t mode);
  ssize_t (*read)(int fd, void* buffer, size_t size);
  ssize_t (*pread)(int fd, void* buffer, size_t size, off_t offset);
  ssize_t (*write)(int fd, const void* buffer, size_t size);
  int (*rename)(const char* from, const char* to);
  int (*renameat2)(int from_dir, const char* from, int to_dir, const char* to,
                   unsigned int flags);
  int (*link)(const char* from, const char* to);
  int (*unlink)(const char* path);
  int (*mkdir)(const char* path, mode_t mode);
  int (*rmdir)(const char* path);
  int (*fsync)(int fd);
  int (*syncfs)(int fd);
  int (*ftruncate)(int fd, off_t length);
};

/// The host's own functions.
const HostCalls& RealHostCalls();

}  // namespace platform
