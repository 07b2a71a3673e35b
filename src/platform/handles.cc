// DOS file handles: a handle indexes the program's handle table, whose
// entries index the Host's system file table (host descriptor, references,
// access, sharing mode), so that handles are duplicated, forced
// and hidden from a child exactly as the launcher does it on DOS.
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/host.h"
#include "platform/internal.h"

namespace platform {
namespace {

using internal::FileIdentity;
using internal::OpenFileEntry;
using SystemFile = internal::SystemFiles::Entry;
// Leads a DOS handle through two tables: the byte table in the program's prefix gives an index,
// and the Host's entry at that index owns the host descriptor and counts the handles that share
// it. AdoptDescriptor enters an opened descriptor in both, the duplicating calls add references,
// and CloseFile drops one through Release, which closes the descriptor with the last. HoldOpenFile
// instead moves the descriptor out of both tables into a HeldFile, its only owner from then on.
// Entries below kStandardDevices are never closed here.
constexpr int kStandardDevices = internal::SystemFiles::kStandardDevices;
constexpr int kSystemFiles = internal::SystemFiles::kCount;

// The system file table index behind `handle` of `table`, or -1.
int IndexIn(Host& host, const internal::HandleTableView& table, int handle) {
  if (handle < 0 || handle >= table.count) return -1;
  std::uint8_t index = table.entries[handle];
  // The byte comes from the simulated machine's memory and may hold any value, so it is checked
  // before it serves as an index; one that names no entry in use means a closed handle.
  if (index >= kSystemFiles || !host.files().entries[index].in_use) return -1;
  return index;
}

int IndexOf(Host& host, int handle) {
  return IndexIn(host, internal::CurrentHandleTable(host), handle);
}

int LowestClosedHandle(Host& host) {
  internal::HandleTableView table = internal::CurrentHandleTable(host);
  for (int handle = 0; handle < table.count; ++handle) {
    std::uint8_t index = table.entries[handle];
    if (index >= kSystemFiles || !host.files().entries[index].in_use) return handle;
  }
  return -1;
}

int FreeSystemFile(Host& host) {
  for (int index = kStandardDevices; index < kSystemFiles; ++index) {
    if (!host.files().entries[index].in_use) return index;
  }
  return -1;
}

// Drops one reference; the host file is closed with the last one. The
// errno of a failed close, else 0.
int Release(Host& host, int index) {
  SystemFile& entry = host.files().entries[index];
  // Standard devices leave before the decrement, so closing them never uses them up. For others, 2
  // references become 1 and the file stays open; 1 becomes 0 and the code below closes it.
  if (index < kStandardDevices || --entry.references > 0) return 0;
  int descriptor = entry.open.descriptor;
  entry = SystemFile{};
  return ::close(descriptor) == 0 ? 0 : errno;
}

bool Reads(Access access) { return access != Access::kWrite; }
bool Writes(Access access) { return access != Access::kRead; }

bool Denies(Sharing sharing, Access access) {
  bool deny_read = sharing == Sharing::kDenyAll || sharing == Sharing::kDenyRead;
  bool deny_write = sharing == Sharing::kDenyAll || sharing == Sharing::kDenyWrite;
  return (deny_read && Reads(access)) || (deny_write && Writes(access));
}

// DOS's sharing rules within one program: compatibility-mode opens go
// together and with nothing else; otherwise neither open may do what the
// other denies.
bool Conflicts(const SystemFile& open, Access access, Sharing sharing) {
  bool old_compatible = open.sharing == Sharing::kCompatibility;
  bool new_compatible = sharing == Sharing::kCompatibility;
  if (old_compatible || new_compatible) return old_compatible != new_compatible;
  // Each open is tested against what the other denies: a deny-write reader lets a second such
  // reader in but refuses a writer.
  return Denies(open.sharing, access) || Denies(sharing, open.open.access);
}

}  // namespace

namespace internal {

// Handle n starts at entry n for the standard devices. No reference is dropped for the bytes
// overwritten, so ResetHandles closes the files first.
void StartHandleTable(HandleTableView table) {
  for (int handle = 0; handle < table.count; ++handle) {
    table.entries[handle] =
        handle < kStandardDevices ? std::uint8_t(handle) : kClosedHandle;
  }
}

int HostDescriptor(Host& host, int dos_handle) {
  int index = IndexOf(host, dos_handle);
  return index < 0 ? -1 : host.files().entries[index].open.descriptor;
}

const OpenFileEntry* EntryOf(Host& host, FileHandle file) {
  int index = IndexOf(host, file.handle);
  if (index < 0) return nullptr;
  return &host.files().entries[index].open;
}

Failure CheckHandleAvailable(Host& host) {
  if (LowestClosedHandle(host) < 0 || FreeSystemFile(host) < 0) {
    return Fail(host, kTooManyOpenFiles);
  }
  return {};
}

// Takes over `descriptor` whatever the outcome: it is stored in an entry or closed before a
// failure returns. The path comes from the PathCall under way, so the caller must still have it in
// place.
Failure AdoptDescriptor(Host& host, int descriptor, Access access, Sharing sharing,
                         const FileIdentity& identity, FileHandle* file) {
  file->handle = -1;
  // DOS takes a compatibility-mode read of a read-only file as deny-write.
  if (sharing == Sharing::kCompatibility && access == Access::kRead &&
      identity.read_only) {
    sharing = Sharing::kDenyWrite;
  }
  SystemFiles& files = host.files();
  for (int index = kStandardDevices; index < files.end; ++index) {
    const SystemFile& open = files.entries[index];
    // Device and inode identify the file, so two names linked to it are checked against each
    // other.
    if (open.in_use && open.identity.device == identity.device &&
        open.identity.inode == identity.inode && Conflicts(open, access, sharing)) {
      ::close(descriptor);
      return Fail(host, kSharingViolation);
    }
  }
  int handle = LowestClosedHandle(host);
  int index = FreeSystemFile(host);
  if (handle < 0 || index < 0) {
    ::close(descriptor);
    return Fail(host, kTooManyOpenFiles);
  }
  files.entries[index] =
      SystemFile{{descriptor, access, identity.sized, std::string(host.errors().call_path)},
                 1, sharing, identity, true};
  // `end` stays past the highest index filled, and the sharing scan above stops there; an entry
  // beyond it would escape the check.
  if (index >= files.end) files.end = index + 1;
  CurrentHandleTable(host).entries[handle] = std::uint8_t(index);
  file->handle = handle;
  return {};
}

// Closes regardless of reference counts and leaves the handle bytes alone; those of the closed
// files read as closed because their entries are no longer in use.
void CloseAllFiles(Host& host) {
  for (int index = kStandardDevices; index < kSystemFiles; ++index) {
    SystemFile& entry = host.files().entries[index];
    if (entry.in_use) {
      ::close(entry.open.descriptor);
      entry = SystemFile{};
    }
  }
}

void ResetHandles(Host& host) {
  CloseAllFiles(host);
  StartHandleTable(CurrentHandleTable(host));
}

}  // namespace internal

Failure CloseFile(Host& host, FileHandle* file) {
  int handle = file->handle;
  file->handle = -1;
  int index = IndexOf(host, handle);
  internal::NameCall(host, internal::OperationName(testing::Operation::kClose));
  if (index < 0) return internal::Fail(host, kInvalidHandle);
  // The entry goes with the last reference, before a failure is recorded.
  std::string path = host.files().entries[index].open.path;
  internal::PathCall call(host, path);
  internal::CurrentHandleTable(host).entries[handle] = kClosedHandle;
  Failure fault = internal::InjectedFault(host, testing::Operation::kClose);
  // Runs even after an injected fault, so a failed close still gives up the reference.
  int close_errno = Release(host, index);
  if (close_errno != 0 && fault == kNoError) {
    // What a close reports is data that did not get out (NFS, a full disk).
    errno = close_errno;
    return internal::FailWritingFromErrno(host);
  }
  return fault;
}

Failure HoldOpenFile(Host& host, FileHandle* file, HeldFile* held) {
  int handle = file->handle;
  int index = IndexOf(host, handle);
  if (index < kStandardDevices) return internal::Fail(host, kInvalidHandle);
  SystemFile& entry = host.files().entries[index];
  // With a second reference, another handle would be left pointing at an emptied entry.
  if (entry.references != 1 || entry.open.descriptor < 0) {
    return internal::Fail(host, kInvalidHandle);
  }
  internal::PathCall call(host, entry.open.path);
  // Seeking to the end gives the size and also puts the position where Append continues. A failure
  // here leaves the handle open as it was.
  off_t end = ::lseek(entry.open.descriptor, 0, SEEK_END);
  if (end < 0) return internal::FailFromErrno(host);
  *held = HeldFile{};
  held->fd_ = entry.open.descriptor;
  held->size_ = end;
  held->path_ = std::move(entry.open.path);
  entry = SystemFile{};
  internal::CurrentHandleTable(host).entries[handle] = kClosedHandle;
  file->handle = -1;
  return {};
}

HeldFile::HeldFile(HeldFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(other.size_), path_(std::move(other.path_)) {}

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
    size_ = other.size_;
    path_ = std::move(other.path_);
  }
  return *this;
}

HeldFile::~HeldFile() {
  if (fd_ >= 0) ::close(fd_);
}

Failure HeldFile::Append(Host& host, std::string_view bytes) {
  internal::PathCall call(host, path_);
  if (Failure fault = internal::InjectedFault(host, testing::Operation::kWrite); fault.failed()) return fault;
  if (fd_ < 0) return internal::Fail(host, kInvalidHandle);
  if (Failure failure = internal::WriteAll(host, fd_, bytes); failure.failed()) return failure;
  // Reached only when everything was written. If 20 of 50 bytes get out onto a size of 100, size_
  // stays 100 and CutBack to that value removes the 20.
  size_ += static_cast<std::int64_t>(bytes.size());
  return {};
}

void HeldFile::CutBack(Host& host, std::int64_t size) {
  if (fd_ < 0) return;
  // The failure that made the cut needed stays the one recorded.
  Failure saved = host.errors().last_failure;
  // ftruncate does not move the file position, so the seek is needed; without it the next Append
  // would leave a gap of zeros.
  bool cut = !internal::InjectedFault(host, testing::Operation::kTruncate).failed() &&
             host.calls().ftruncate(fd_, static_cast<off_t>(size)) == 0 &&
             ::lseek(fd_, static_cast<off_t>(size), SEEK_SET) == static_cast<off_t>(size);
  if (cut) {
    size_ = size;
  } else {
    ::close(fd_);
    // With the file closed, a later Append fails with kInvalidHandle and cannot write behind the
    // leftover bytes.
    fd_ = -1;
  }
  host.errors().last_failure = std::move(saved);
}

Failure HeldFile::Close(Host& host) {
  internal::PathCall call(host, path_);
  if (fd_ < 0) {
    internal::NameCall(host, internal::OperationName(testing::Operation::kClose));
    return internal::Fail(host, kInvalidHandle);
  }
  Failure fault = internal::InjectedFault(host, testing::Operation::kClose);
  int result = ::close(fd_);
  // Cleared whatever close returned, so the destructor cannot close a number that may by then
  // belong to another file.
  fd_ = -1;
  if (result != 0 && !fault.failed()) return internal::FailWritingFromErrno(host);
  return fault;
}

// Both handles share one entry, and so one file position; only a free handle is needed, no free
// system file.
Failure DuplicateHandle(Host& host, FileHandle file, FileHandle* duplicate) {
  duplicate->handle = -1;
  int index = IndexOf(host, file.handle);
  if (index < 0) return internal::Fail(host, kInvalidHandle);
  int handle = LowestClosedHandle(host);
  if (handle < 0) return internal::Fail(host, kTooManyOpenFiles);
  ++host.files().entries[index].references;
  internal::CurrentHandleTable(host).entries[handle] = std::uint8_t(index);
  duplicate->handle = handle;
  return {};
}

Failure ForceDuplicateHandle(Host& host, FileHandle file, FileHandle target) {
  int index = IndexOf(host, file.handle);
  internal::HandleTableView table = internal::CurrentHandleTable(host);
  if (index < 0 || target.handle < 0 || target.handle >= table.count) {
    return internal::Fail(host, kInvalidHandle);
  }
  if (target.handle == file.handle) return {};
  // The new reference first: `target` may already share this entry, and
  // closing it must not close the file.
  ++host.files().entries[index].references;
  // A closed target gives -1 and nothing to release. If both handles share the entry with 2
  // references, the count goes to 3 and back to 2.
  int closed = IndexOf(host, target.handle);
  if (closed >= 0) Release(host, closed);
  table.entries[target.handle] = std::uint8_t(index);
  return {};
}

}  // namespace platform
