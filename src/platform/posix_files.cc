// Files and attributes on POSIX with DOS meaning: the read-only attribute is
// the owner's missing write permission and is enforced here for every user
// (root included), a directory is never opened as a file, only plain files
// and directories exist (a FIFO, socket or device is "not found"; a
// symbolic link is what it points to), a name with a wildcard is never
// made, a rename never replaces what already exists, and every open goes
// through the handle tables and their sharing check.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/host_calls.h"
#include "platform/host.h"
#include "platform/internal.h"

namespace platform {
namespace {

using testing::Operation;

bool IsReadOnly(const struct stat& st) {
  return !S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) == 0;
}

std::string Parent(const std::string& path) {
  std::size_t cut = path.rfind(kPathSeparator);
  if (cut == std::string::npos) return ".";
  return cut == 0 ? std::string(1, kPathSeparator) : path.substr(0, cut);
}

// What DOS could hold: a plain file or a directory.
bool IsDosEntry(const struct stat& st) {
  return S_ISREG(st.st_mode) || S_ISDIR(st.st_mode);
}

// DOS's handle calls refuse to make a name holding "*" or "?".
bool HasWildcardInLeaf(std::string_view path) {
  std::size_t cut = path.rfind(kPathSeparator);
  std::string_view leaf = cut == std::string_view::npos ? path : path.substr(cut + 1);
  return leaf.find_first_of("*?") != std::string_view::npos;
}

// DOS reads "NAME." as NAME: the dots that end the last component are no
// part of its name. A name of dots alone ("." or "..") stays as it is.
std::string WithoutTrailingDots(std::string_view path) {
  std::string out(path);
  std::size_t leaf = out.rfind(kPathSeparator) + 1;  // npos + 1 == 0
  if (out.find_first_not_of('.', leaf) == std::string::npos) return out;
  while (out.back() == '.') out.pop_back();
  return out;
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// ENOENT means "file not found" when the directory is there, and "path not
// found" when it is not, as DOS tells the two apart.
Failure FailMissing(Host& host, const std::string& path, int host_errno) {
  return internal::Fail(host, IsDirectory(Parent(path)) ? kFileNotFound
                                                  : kPathNotFound,
                        host_errno);
}

Failure FailFromErrnoFor(Host& host, const std::string& path) {
  int saved = errno;
  if (saved == ENOENT) return FailMissing(host, path, saved);
  return internal::Fail(host, DosErrorFromErrno(saved), saved);
}

int OpenFlags(Access access) {
  switch (access) {
    case Access::kRead: return O_RDONLY;
    case Access::kWrite: return O_WRONLY;
    case Access::kReadWrite: return O_RDWR;
  }
  return O_RDONLY;
}

// Opens without waiting: a FIFO or device must not block the open, and is
// refused once it is open (AcceptOpened). A FIFO without a reader refuses
// a writer with ENXIO, which is taken as "not found" as well.
int OpenNow(Host& host, const std::string& path, int flags) {
  int fd = host.calls().open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, 0666);
  if (fd < 0 && errno == ENXIO) errno = ENOENT;
  return fd;
}

// An open under either spelling: the descriptor (-1 when it failed), the
// spelling tried last, and `checked` as ResolveMissingName gives it.
struct SpelledOpen {
  int fd = -1;
  std::string used;
  bool checked = false;
};

// Opens `path` as spelled, or else under its case-blind spelling (without
// the dots that end it, as DOS reads the name). On failure errno is that
// of the last open tried.
SpelledOpen OpenEitherSpelling(Host& host, std::string_view path, int flags) {
  SpelledOpen open{-1, std::string(path), false};
  open.fd = OpenNow(host, open.used, flags);
  if (open.fd < 0 && (errno == ENOENT || errno == ENOTDIR)) {
    int missed = errno;
    std::string resolved =
        internal::ResolveMissingName(host, WithoutTrailingDots(path), &open.checked);
    errno = missed;
    if (resolved != open.used) {
      open.used = std::move(resolved);
      open.fd = OpenNow(host, open.used, flags);
    }
  }
  return open;
}

// Takes an opened descriptor as a new handle, refusing what DOS would not
// open: a directory, a read-only file for writing, and anything but a plain
// file, which DOS would not have found. Reads and writes wait again once
// the file is known to be plain.
// `opened_waiting`: the descriptor was opened without O_NONBLOCK (a new
// file of O_EXCL, which cannot be a FIFO or a device), so there is
// nothing to clear.
Failure AcceptOpened(Host& host, int fd, Access access, Sharing sharing, FileHandle* file,
                     FileTime* changed = nullptr, bool opened_waiting = false) {
  internal::FileIdentity identity;
  bool is_directory = false;
  bool is_plain = false;
  if (!internal::IdentifyOpened(fd, &identity, &is_directory, &is_plain, changed) ||
      is_directory ||
      (access != Access::kRead && identity.read_only)) {
    ::close(fd);
    // The host's reason, for a log line that names it.
    return internal::Fail(host, kAccessDenied, is_directory ? EISDIR : EACCES);
  }
  if (!is_plain) {
    ::close(fd);
    return internal::Fail(host, kFileNotFound);
  }
  // O_NONBLOCK changes nothing for reads of a plain file, so a file opened
  // for reading (every message of the spool) keeps it and costs no more
  // calls; one opened for writing has it cleared.
  if (access == Access::kRead || opened_waiting) {
    return internal::AdoptDescriptor(host, fd, access, sharing, identity, file);
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    Failure error = internal::FailFromErrno(host);
    ::close(fd);
    return error;
  }
  return internal::AdoptDescriptor(host, fd, access, sharing, identity, file);
}

// Renames without ever replacing `target`.
Failure MoveEntry(Host& host, const std::string& source, const std::string& target,
                   bool is_directory) {
  if (host.calls().renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(),
                  RENAME_NOREPLACE) == 0) {
    return {};
  }
  if (errno != EINVAL && errno != ENOSYS) return FailFromErrnoFor(host, target);
  // A file system without RENAME_NOREPLACE: a hard link cannot replace.
  if (is_directory) {
    if (host.calls().rename(source.c_str(), target.c_str()) != 0) {
      return FailFromErrnoFor(host, target);
    }
    return {};
  }
  if (host.calls().link(source.c_str(), target.c_str()) != 0) {
    return FailFromErrnoFor(host, target);
  }
  host.calls().unlink(source.c_str());
  return {};
}

// The spelling an operation on an existing entry should use; `*checked` as
// ResolveMissingName gives it.
std::string ExistingSpelling(Host& host, std::string_view path, bool* checked = nullptr) {
  std::string exact(path);
  struct stat st;
  if (checked != nullptr) *checked = false;
  if (::lstat(exact.c_str(), &st) == 0) return exact;
  return internal::ResolveMissingName(host, WithoutTrailingDots(path), checked);
}

// What an entry is for DOS, through a symbolic link: kNoError for a plain
// file or a directory (`*st` filled), kFileNotFound for what DOS has not
// (a FIFO, socket, device, or a link to nothing), else the missing path's
// error.
Failure StatDosEntry(Host& host, const std::string& path, struct stat* st) {
  if (::stat(path.c_str(), st) != 0) {
    struct stat link;
    if (::lstat(path.c_str(), &link) == 0) return internal::Fail(host, kFileNotFound, errno);
    return FailFromErrnoFor(host, path);
  }
  if (!IsDosEntry(*st)) return internal::Fail(host, kFileNotFound);
  return {};
}

// Fsync of a descriptor, retried when a signal breaks it off.
Failure SyncDescriptor(Host& host, int fd) {
  int result;
  do {
    result = host.calls().fsync(fd);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return {};
  return internal::FailWritingFromErrno(host);
}

}  // namespace

// Only what an open needs is asked for: the time stamps are left out unless
// the caller wants them, as a query of them makes hosts with fine-grained
// time stamps give the file's next change a finer, dearer time.
bool internal::IdentifyOpened(int descriptor, FileIdentity* identity, bool* is_directory,
                              bool* is_plain, FileTime* changed) {
  struct statx sx;
  unsigned int mask = STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE;
  if (changed != nullptr) mask |= STATX_MTIME;
  if (::statx(descriptor, "", AT_EMPTY_PATH, mask, &sx) == 0) {
    if (changed != nullptr && (sx.stx_mask & STATX_MTIME) == 0) {
      struct stat st;  // a file system that keeps no such time in statx's reach
      if (::fstat(descriptor, &st) != 0) return false;
      *changed = {st.st_mtim.tv_sec, static_cast<std::int32_t>(st.st_mtim.tv_nsec)};
    } else if (changed != nullptr) {
      *changed = {sx.stx_mtime.tv_sec, static_cast<std::int32_t>(sx.stx_mtime.tv_nsec)};
    }
    *is_directory = S_ISDIR(sx.stx_mode);
    if (is_plain != nullptr) *is_plain = S_ISREG(sx.stx_mode);
    *identity = {static_cast<std::uint64_t>(makedev(sx.stx_dev_major, sx.stx_dev_minor)),
                 sx.stx_ino, !*is_directory && (sx.stx_mode & S_IWUSR) == 0,
                 S_ISREG(sx.stx_mode) && (sx.stx_mask & STATX_SIZE) != 0 && sx.stx_size > 0};
    return true;
  }
  if (errno != ENOSYS && errno != EPERM) return false;
  struct stat st;  // a host (or sandbox) without statx
  if (::fstat(descriptor, &st) != 0) return false;
  *is_directory = S_ISDIR(st.st_mode);
  if (is_plain != nullptr) *is_plain = S_ISREG(st.st_mode);
  *identity = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
               IsReadOnly(st), S_ISREG(st.st_mode) && st.st_size > 0};
  if (changed != nullptr) {
    *changed = {st.st_mtim.tv_sec, static_cast<std::int32_t>(st.st_mtim.tv_nsec)};
  }
  return true;
}

namespace {

// What every open does first: `*file` closed until it succeeds, the fault
// hook of `operation`, and a handle free for it, so that no file is made
// for nothing.
Failure StartOpen(Host& host, Operation operation, FileHandle* file) {
  file->handle = -1;
  if (Failure fault = internal::InjectedFault(host, operation); fault.failed()) return fault;
  return internal::CheckHandleAvailable(host);
}

}  // namespace

Failure OpenFile(Host& host, std::string_view path, Access access, FileHandle* file,
                  Sharing sharing) {
  internal::PathCall call(host, path);
  if (Failure error = StartOpen(host, Operation::kOpen, file); error.failed()) return error;
  SpelledOpen open = OpenEitherSpelling(host, path, OpenFlags(access));
  if (open.fd < 0) return FailFromErrnoFor(host, open.used);
  return AcceptOpened(host, open.fd, access, sharing, file);
}

Failure OpenFileExact(Host& host, std::string_view path, Access access, FileHandle* file) {
  internal::PathCall call(host, path);
  if (Failure error = StartOpen(host, Operation::kOpen, file); error.failed()) return error;
  std::string exact(path);
  int fd = OpenNow(host, exact, OpenFlags(access));
  if (fd < 0) return FailFromErrnoFor(host, exact);
  return AcceptOpened(host, fd, access, Sharing::kCompatibility, file);
}

Failure OpenFileAndTime(Host& host, std::string_view path, Access access, FileHandle* file,
                         FileTime* changed, Sharing sharing) {
  *changed = FileTime{};
  internal::PathCall call(host, path);
  if (Failure error = StartOpen(host, Operation::kOpen, file); error.failed()) return error;
  SpelledOpen open = OpenEitherSpelling(host, path, OpenFlags(access));
  if (open.fd < 0) return FailFromErrnoFor(host, open.used);
  Failure error = AcceptOpened(host, open.fd, access, sharing, file, changed);
  if (error != kNoError) *changed = FileTime{};
  return error;
}

Failure CreateFile(Host& host, std::string_view path, FileHandle* file) {
  internal::PathCall call(host, path);
  if (Failure error = StartOpen(host, Operation::kCreate, file); error.failed()) return error;
  bool checked;
  std::string used = ExistingSpelling(host, path, &checked);
  struct stat st;
  bool existed = ::stat(used.c_str(), &st) == 0;
  if (existed && (!S_ISREG(st.st_mode) || IsReadOnly(st))) {
    return internal::Fail(host, kAccessDenied);
  }
  // A link to nothing holds the name: nothing is made where it points.
  if (!existed && ::lstat(used.c_str(), &st) == 0) return internal::Fail(host, kAccessDenied);
  if (!existed && HasWildcardInLeaf(used)) return internal::Fail(host, kPathNotFound);
  // Not truncated on opening: an open that the sharing check refuses must
  // leave the file as it was.
  if (!existed && !checked) host.names().BeforeOwnChange(used);
  int fd = OpenNow(host, used, O_RDWR | O_CREAT);
  if (fd < 0) return FailFromErrnoFor(host, used);
  if (!existed) host.names().AfterOwnChange(used, true);
  if (Failure error = AcceptOpened(host, fd, Access::kReadWrite, Sharing::kCompatibility, file); error.failed()) {
    return error;
  }
  if (existed && host.calls().ftruncate(fd, 0) != 0) {
    Failure error = internal::FailFromErrno(host);
    CloseFile(host, file);
    return internal::FailAgain(host, error);
  }
  return {};
}

Failure OpenOrCreateFile(Host& host, std::string_view path, FileHandle* file, bool* created) {
  internal::PathCall call(host, path);
  *created = false;
  if (Failure error = StartOpen(host, Operation::kOpen, file); error.failed()) return error;
  SpelledOpen open = OpenEitherSpelling(host, path, O_RDWR);
  const std::string& used = open.used;
  if (open.fd < 0 && errno == ENOENT) {
    // No entry of any spelling: the file takes the spelling given.
    if (Failure fault = internal::InjectedFault(host, Operation::kCreate); fault.failed()) return fault;
    if (HasWildcardInLeaf(used)) return internal::Fail(host, kPathNotFound);
    if (!open.checked) host.names().BeforeOwnChange(used);
    open.fd = host.calls().open(used.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    *created = open.fd >= 0;
    if (*created) host.names().AfterOwnChange(used, true);
  }
  if (open.fd < 0) return FailFromErrnoFor(host, used);
  Failure error = AcceptOpened(host, open.fd, Access::kReadWrite, Sharing::kCompatibility, file,
                               nullptr, *created);
  if (error != kNoError) *created = false;
  return error;
}

Failure CreateNewFile(Host& host, std::string_view path, FileHandle* file) {
  internal::PathCall call(host, path);
  if (Failure error = StartOpen(host, Operation::kCreate, file); error.failed()) return error;
  // Only another spelling needs a look before the open; the exact one is
  // the open's own test.
  bool checked = false;
  std::string used(path);
  std::string resolved = internal::ResolveMissingName(host, WithoutTrailingDots(path), &checked);
  struct stat st;
  if (resolved != used) {
    if (::lstat(resolved.c_str(), &st) == 0) return internal::Fail(host, kFileExists, EEXIST);
    used = resolved;
  }
  if (HasWildcardInLeaf(used)) return internal::Fail(host, kPathNotFound);
  if (!checked) host.names().BeforeOwnChange(used);
  int fd = host.calls().open(used.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0 && errno == EEXIST) return internal::Fail(host, kFileExists, EEXIST);
  if (fd < 0) return FailFromErrnoFor(host, used);
  host.names().AfterOwnChange(used, true);
  return AcceptOpened(host, fd, Access::kReadWrite, Sharing::kCompatibility, file, nullptr, true);
}

Failure ReadFile(Host& host, FileHandle file, void* buffer, std::size_t size,
                  std::size_t* done) {
  *done = 0;
  const internal::OpenFileEntry* open = internal::EntryOf(host, file);
  internal::PathCall call(host, internal::PathOf(open));
  if (Failure fault = internal::InjectedFault(host, Operation::kRead); fault.failed()) return fault;
  if (open == nullptr) return internal::Fail(host, kInvalidHandle);
  if (open->access == Access::kWrite) return internal::Fail(host, kAccessDenied);
  if (open->descriptor < 0) return {};
  int host_errno =
      internal::ReadDescriptor(host.calls(), open->descriptor, buffer, size, done, -1,
                               open->short_read_ends);
  if (host_errno != 0) return internal::Fail(host, DosErrorFromErrno(host_errno), host_errno);
  return {};
}

namespace internal {

int ReadDescriptor(const HostCalls& calls, int descriptor, void* buffer, std::size_t size,
                   std::size_t* done, std::int64_t offset, bool short_read_ends) {
  // The host may return less than asked before the end (a pipe, /proc, a
  // signal): only a read of nothing is the end.
  char* bytes = static_cast<char*>(buffer);
  *done = 0;
  while (*done < size) {
    ssize_t got = offset < 0 ? calls.read(descriptor, bytes + *done, size - *done)
                             : calls.pread(descriptor, bytes + *done, size - *done,
                                           static_cast<off_t>(offset + std::int64_t(*done)));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) break;
    *done += static_cast<std::size_t>(got);
    if (short_read_ends) break;
  }
  return 0;
}

}  // namespace internal

Failure SyncFile(Host& host, FileHandle file) {
  const internal::OpenFileEntry* open = internal::EntryOf(host, file);
  internal::PathCall call(host, internal::PathOf(open));
  if (Failure fault = internal::InjectedFault(host, Operation::kWrite); fault.failed()) return fault;
  if (open == nullptr) return internal::Fail(host, kInvalidHandle);
  if (open->descriptor < 0) return {};
  return SyncDescriptor(host, open->descriptor);
}

Failure SyncDirectory(Host& host, std::string_view path) {
  internal::PathCall call(host, path);
  if (Failure fault = internal::InjectedFault(host, Operation::kWrite); fault.failed()) return fault;
  std::string used = ExistingSpelling(host, path);
  int fd = host.calls().open(used.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
  if (fd < 0) return FailFromErrnoFor(host, used);
  Failure error = SyncDescriptor(host, fd);
  ::close(fd);
  return error;
}

Failure WriteFile(Host& host, FileHandle file, const void* buffer, std::size_t size) {
  const internal::OpenFileEntry* open = internal::EntryOf(host, file);
  internal::PathCall call(host, internal::PathOf(open));
  if (Failure fault = internal::InjectedFault(host, Operation::kWrite); fault.failed()) return fault;
  if (open == nullptr) return internal::Fail(host, kInvalidHandle);
  if (open->access == Access::kRead) return internal::Fail(host, kAccessDenied);
  if (open->descriptor < 0) return {};
  return internal::WriteAll(host, open->descriptor,
                           std::string_view(static_cast<const char*>(buffer), size));
}

Failure SeekFile(Host& host, FileHandle file, std::int64_t offset, SeekFrom from,
                  std::int64_t* position) {
  const internal::OpenFileEntry* open = internal::EntryOf(host, file);
  internal::PathCall call(host, internal::PathOf(open));
  internal::NameCall(host, "seek");
  if (open == nullptr) return internal::Fail(host, kInvalidHandle);
  off_t result = 0;
  if (open->descriptor >= 0) {
    int whence = from == SeekFrom::kStart     ? SEEK_SET
                 : from == SeekFrom::kCurrent ? SEEK_CUR
                                              : SEEK_END;
    result = ::lseek(open->descriptor, static_cast<off_t>(offset), whence);
    if (result < 0) return internal::FailFromErrno(host);
  }
  if (position != nullptr) *position = result;
  return {};
}

Failure TruncateFile(Host& host, FileHandle file) {
  const internal::OpenFileEntry* open = internal::EntryOf(host, file);
  internal::PathCall call(host, internal::PathOf(open));
  if (Failure fault = internal::InjectedFault(host, Operation::kTruncate); fault.failed()) return fault;
  if (open == nullptr) return internal::Fail(host, kInvalidHandle);
  if (open->access == Access::kRead) return internal::Fail(host, kAccessDenied);
  if (open->descriptor < 0) return {};
  off_t here = ::lseek(open->descriptor, 0, SEEK_CUR);
  if (here < 0 || host.calls().ftruncate(open->descriptor, here) != 0) {
    return internal::FailFromErrno(host);
  }
  return {};
}

Failure GetFileTime(Host& host, FileHandle file, FileTime* time) {
  *time = FileTime{};
  const internal::OpenFileEntry* open = internal::EntryOf(host, file);
  internal::PathCall call(host, internal::PathOf(open));
  internal::NameCall(host, "get file time");
  if (open == nullptr) return internal::Fail(host, kInvalidHandle);
  if (open->descriptor < 0) return {};
  struct stat st;
  if (::fstat(open->descriptor, &st) != 0) return internal::FailFromErrno(host);
  time->seconds = st.st_mtim.tv_sec;
  time->nanoseconds = static_cast<std::int32_t>(st.st_mtim.tv_nsec);
  return {};
}

Failure SetFileTime(Host& host, FileHandle file, FileTime time) {
  const internal::OpenFileEntry* open = internal::EntryOf(host, file);
  internal::PathCall call(host, internal::PathOf(open));
  if (Failure fault = internal::InjectedFault(host, Operation::kSetFileTime); fault.failed()) {
    return fault;
  }
  if (open == nullptr) return internal::Fail(host, kInvalidHandle);
  if (open->descriptor < 0) return {};
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(time.seconds);
  times[1].tv_nsec = time.nanoseconds;
  if (::futimens(open->descriptor, times) != 0) return internal::FailFromErrno(host);
  return {};
}

namespace {

// The spelling on the host under which a file may be deleted, or the
// failure that says why it may not.
struct Deletable {
  std::string used;
  Failure failure;
};

// Whether `path` may be deleted, and under which spelling. The look-up of
// the spelling gives the entry itself: only a link needs a second look, at
// what it points to.
Deletable CheckDeletable(Host& host, std::string_view path) {
  Deletable deletable{std::string(path), {}};
  const std::string& used = deletable.used;
  struct stat link;
  if (::lstat(used.c_str(), &link) != 0) {
    deletable.used = internal::ResolveMissingName(host, WithoutTrailingDots(path));
    if (::lstat(used.c_str(), &link) != 0) {
      deletable.failure = FailFromErrnoFor(host, used);
      return deletable;
    }
  }
  struct stat st = link;
  if (internal::IsHeldLockFile(host, link.st_dev, link.st_ino)) {
    deletable.failure = internal::Fail(host, kAccessDenied);
  } else if (S_ISLNK(link.st_mode) && ::stat(used.c_str(), &st) != 0) {
    deletable.failure = internal::Fail(host, kFileNotFound, errno);
  } else if (!IsDosEntry(st)) {
    deletable.failure = internal::Fail(host, kFileNotFound);
  } else if (S_ISDIR(st.st_mode) || (!S_ISLNK(link.st_mode) && IsReadOnly(st))) {
    deletable.failure = internal::Fail(host, kAccessDenied);
  }
  return deletable;
}

}  // namespace

Failure DeleteFile(Host& host, std::string_view path) {
  internal::PathCall call(host, path);
  if (Failure fault = internal::InjectedFault(host, Operation::kDelete); fault.failed()) return fault;
  Deletable deletable = CheckDeletable(host, path);
  if (deletable.failure.failed()) return std::move(deletable.failure);
  const std::string& used = deletable.used;
  host.names().BeforeOwnChange(used);
  if (host.calls().unlink(used.c_str()) != 0) return FailFromErrnoFor(host, used);
  host.names().AfterOwnChange(used, false);
  return {};
}

Failure DeleteFilesIn(Host& host, std::string_view directory,
                       const std::vector<std::string>& names) {
  if (names.empty()) return {};
  // What is known of the directory's names is checked once before the
  // first deletion and brought up to date once after the last, not around
  // each: a change by anyone else during the deletions goes unseen, as one
  // during a single deletion does.
  std::string prefix(directory);
  host.names().BeforeOwnChange(prefix + names.front());
  std::string last;
  Failure error;
  for (const std::string& name : names) {
    const std::string named = prefix + name;
    internal::PathCall call(host, named);
    if ((error = internal::InjectedFault(host, Operation::kDelete)).failed()) break;
    Deletable deletable = CheckDeletable(host, named);
    if (deletable.failure.failed()) {
      error = std::move(deletable.failure);
      break;
    }
    if (host.calls().unlink(deletable.used.c_str()) != 0) {
      error = FailFromErrnoFor(host, deletable.used);
      break;
    }
    last = std::move(deletable.used);
  }
  if (!last.empty()) host.names().AfterOwnChange(last, false);
  return error;
}

namespace {

// The source of a rename: its spelling on the host and its entry, or the
// failure that ends the rename before it starts.
struct RenameSource {
  Failure failure;
  std::string source;
  struct stat st;
};

// What every rename does first: the fault hook, then the source's spelling
// on the host and its entry.
RenameSource FindRenameSource(Host& host, std::string_view from) {
  RenameSource found{internal::InjectedFault(host, Operation::kRename), {}, {}};
  if (found.failure.failed()) return found;
  found.source = ExistingSpelling(host, from);
  found.failure = StatDosEntry(host, found.source, &found.st);
  return found;
}

// `move` (a rename of `source` to `target`), with what is known of both
// directories' names kept in step.
template <typename Move>
Failure NotedRename(Host& host, const std::string& source, const std::string& target,
                     Move move) {
  host.names().BeforeOwnChange(source);
  host.names().BeforeOwnChange(target);
  if (Failure error = move(); error.failed()) return error;
  host.names().AfterOwnChange(source, false);
  host.names().AfterOwnChange(target, true);
  return {};
}

}  // namespace

Failure RenameFile(Host& host, std::string_view from, std::string_view to) {
  internal::PathCall call(host, from);
  // A read-only entry is renamed and moved, as DOS does.
  RenameSource found = FindRenameSource(host, from);
  if (found.failure.failed()) return std::move(found.failure);
  const std::string& source = found.source;
  const struct stat& st = found.st;
  struct stat entry;
  if (::lstat(source.c_str(), &entry) == 0 &&
      internal::IsHeldLockFile(host, entry.st_dev, entry.st_ino)) {
    return internal::Fail(host, kAccessDenied);
  }
  std::string target = ExistingSpelling(host, to);
  struct stat existing;
  if (::lstat(target.c_str(), &existing) == 0) {
    return internal::Fail(host, kAccessDenied, EEXIST);
  }
  if (HasWildcardInLeaf(target)) return internal::Fail(host, kPathNotFound);
  bool directory = S_ISDIR(st.st_mode);
  return NotedRename(host, source, target,
                     [&] { return MoveEntry(host, source, target, directory); });
}

Failure WriteNewFileExact(Host& host, std::string_view path, std::string_view data) {
  internal::PathCall call(host, path);
  if (Failure fault = internal::InjectedFault(host, Operation::kCreate); fault.failed()) return fault;
  std::string exact(path);
  host.names().BeforeOwnChange(exact);
  int fd = host.calls().open(exact.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return FailFromErrnoFor(host, exact);
  host.names().AfterOwnChange(exact, true);
  Failure error = internal::InjectedFault(host, Operation::kWrite);
  if (!error.failed()) error = internal::WriteAll(host, fd, data);
  if (error == kNoError) error = internal::InjectedFault(host, Operation::kClose);
  // A file system that reports a failed write only at the close (NFS) does
  // so here.
  if (::close(fd) != 0 && error == kNoError) error = internal::FailWritingFromErrno(host);
  if (error != kNoError) {
    int saved = errno;
    host.calls().unlink(exact.c_str());
    host.names().AfterOwnChange(exact, false);
    errno = saved;
  }
  return error;
}

Failure MoveToNewNameExact(Host& host, std::string_view from, std::string_view to) {
  internal::PathCall call(host, from);
  if (Failure fault = internal::InjectedFault(host, Operation::kRename); fault.failed()) return fault;
  std::string source(from);
  std::string target(to);
  host.names().BeforeOwnChange(target);
  if (Failure error = MoveEntry(host, source, target, false); error.failed()) return error;
  host.names().AfterOwnChange(source, false);
  host.names().AfterOwnChange(target, true);
  return {};
}

Failure ReplaceFile(Host& host, std::string_view from, std::string_view to) {
  internal::PathCall call(host, from);
  RenameSource found = FindRenameSource(host, from);
  if (found.failure.failed()) return std::move(found.failure);
  const std::string& source = found.source;
  struct stat st = found.st;
  if (S_ISDIR(st.st_mode)) return internal::Fail(host, kAccessDenied);
  std::string target = ExistingSpelling(host, to);
  if (HasWildcardInLeaf(target)) return internal::Fail(host, kPathNotFound);
  if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
    // The file the link names is replaced; the link stays a link.
    char* real = ::realpath(target.c_str(), nullptr);
    if (real == nullptr) return internal::Fail(host, kFileNotFound, errno);
    target = real;
    std::free(real);
  }
  if (::stat(target.c_str(), &st) == 0 && (!S_ISREG(st.st_mode) || IsReadOnly(st))) {
    // The host's words say which: a directory in the way, or DOS's refusal
    // of a read-only file.
    return internal::Fail(host, kAccessDenied, S_ISDIR(st.st_mode) ? EISDIR : 0);
  }
  return NotedRename(host, source, target, [&]() -> Failure {
    if (host.calls().rename(source.c_str(), target.c_str()) == 0) return {};
    return FailFromErrnoFor(host, target);
  });
}

Failure SyncFileSystem(Host& host, std::string_view path) {
  internal::PathCall call(host, path);
  if (Failure fault = internal::InjectedFault(host, Operation::kSync); fault.failed()) return fault;
  std::string used = ExistingSpelling(host, path);
  int fd = host.calls().open(used.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
  if (fd < 0) return FailFromErrnoFor(host, used);
  int result = host.calls().syncfs(fd);
  int saved = errno;
  ::close(fd);
  if (result != 0) return internal::Fail(host, kWriteFault, saved);
  return {};
}

Failure MakeDirectory(Host& host, std::string_view path) {
  internal::PathCall call(host, path);
  if (Failure fault = internal::InjectedFault(host, Operation::kMakeDirectory); fault.failed()) {
    return fault;
  }
  std::string used = ExistingSpelling(host, path);
  if (HasWildcardInLeaf(used)) return internal::Fail(host, kPathNotFound);
  host.names().BeforeOwnChange(used);
  if (host.calls().mkdir(used.c_str(), 0777) != 0) {
    if (errno == ENOENT) return internal::Fail(host, kPathNotFound, errno);
    return FailFromErrnoFor(host, used);
  }
  host.names().AfterOwnChange(used, true);
  // Empty as made: no name in it has a lower-case letter.
  std::string made = FullPath(used);
  host.names().RememberListing(made, internal::StampOf(made), false);
  return {};
}

Failure RemoveDirectory(Host& host, std::string_view path) {
  internal::PathCall call(host, path);
  internal::NameCall(host, "remove directory");
  std::string used = ExistingSpelling(host, path);
  host.names().BeforeOwnChange(used);
  if (host.calls().rmdir(used.c_str()) != 0) {
    if (errno == ENOENT) return internal::Fail(host, kPathNotFound, errno);
    return FailFromErrnoFor(host, used);
  }
  host.names().AfterOwnChange(used, false);
  return {};
}

Failure GetAttributes(Host& host, std::string_view path, std::uint8_t* attributes) {
  internal::PathCall call(host, path);
  internal::NameCall(host, "get attributes");
  *attributes = 0;
  std::string used = ExistingSpelling(host, path);
  struct stat st;
  if (Failure error = StatDosEntry(host, used, &st); error.failed()) return error;
  if (S_ISDIR(st.st_mode)) {
    *attributes |= kAttrDirectory;
  } else {
    *attributes |= kAttrArchive;
    if (IsReadOnly(st)) *attributes |= kAttrReadOnly;
  }
  std::string_view leaf = std::string_view(used).substr(used.rfind(kPathSeparator) + 1);
  if (leaf.size() > 1 && leaf[0] == '.' && leaf != "..") {
    *attributes |= kAttrHidden;
  }
  return {};
}

Failure SetReadOnly(Host& host, std::string_view path, bool read_only) {
  internal::PathCall call(host, path);
  internal::NameCall(host, "set read-only");
  std::string used = ExistingSpelling(host, path);
  struct stat st;
  if (::stat(used.c_str(), &st) != 0) return FailFromErrnoFor(host, used);
  mode_t mode = st.st_mode & 07777;
  mode = read_only ? (mode & ~mode_t(S_IWUSR | S_IWGRP | S_IWOTH))
                   : (mode | S_IWUSR);
  if (::chmod(used.c_str(), mode) != 0) return internal::FailFromErrno(host);
  return {};
}

bool IsWritableDirectory(Host& host, std::string_view path) {
  struct stat st;
  return ::stat(ExistingSpelling(host, path).c_str(), &st) == 0 &&
         S_ISDIR(st.st_mode) && (st.st_mode & S_IWUSR) != 0;
}

Failure CopyPermissions(Host& host, std::string_view from, std::string_view to) {
  internal::PathCall call(host, from);
  internal::NameCall(host, "copy permissions");
  std::string source = ExistingSpelling(host, from);
  struct stat st;
  if (::stat(source.c_str(), &st) != 0) return FailFromErrnoFor(host, source);
  std::string target = ExistingSpelling(host, to);
  // Owner and group first: a change of owner clears the set-id bits. Only
  // root may give a file away; anyone else keeps what the host allows (the
  // group, when the user is in it) and the bits still say who may read.
  if (::chown(target.c_str(), st.st_uid, st.st_gid) != 0 && errno == EPERM) {
    if (::chown(target.c_str(), static_cast<uid_t>(-1), st.st_gid) != 0) errno = 0;
  }
  if (::chmod(target.c_str(), st.st_mode & 07777) != 0) {
    return FailFromErrnoFor(host, target);
  }
  return {};
}

bool UserMayWriteDirectory(Host& host, std::string_view path) {
  std::string used = ExistingSpelling(host, path);
  struct stat st;
  return ::stat(used.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         ::access(used.c_str(), W_OK | X_OK) == 0;
}

Failure CheckListableDirectory(Host& host, std::string_view path) {
  internal::PathCall call(host, path);
  internal::NameCall(host, "check directory");
  std::string used = ExistingSpelling(host, path);
  struct stat st;
  if (::stat(used.c_str(), &st) != 0) return FailFromErrnoFor(host, used);
  if (!S_ISDIR(st.st_mode)) return internal::Fail(host, kPathNotFound, ENOTDIR);
  if (::access(used.c_str(), R_OK | X_OK) != 0) return FailFromErrnoFor(host, used);
  return {};
}

bool IsExecutableFile(Host& host, std::string_view path) {
  std::string used = ExistingSpelling(host, path);
  struct stat st;
  return ::stat(used.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         ::access(used.c_str(), X_OK) == 0;
}

Failure OthersMayRead(Host& host, std::string_view path, bool* others, std::uint32_t* owner) {
  internal::PathCall call(host, path);
  struct stat st;
  if (::stat(ExistingSpelling(host, path).c_str(), &st) != 0) {
    return internal::FailFromErrno(host);
  }
  if (!S_ISREG(st.st_mode)) return internal::Fail(host, kAccessDenied, EISDIR);
  *others = (st.st_mode & (S_IRGRP | S_IROTH)) != 0;
  *owner = static_cast<std::uint32_t>(st.st_uid);
  return {};
}

std::uint32_t ProcessUser() { return static_cast<std::uint32_t>(::geteuid()); }

bool IsSharedDirectory(Host& host, std::string_view path) {
  struct stat st;
  return ::stat(ExistingSpelling(host, path).c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         (st.st_mode & S_IWOTH) != 0 && (st.st_mode & S_ISVTX) != 0;
}

}  // namespace platform
