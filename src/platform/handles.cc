// DOS file handles: a handle indexes the program's handle table, whose
// entries index the system file table kept here (host descriptor,
// references, access, sharing mode), so that handles are duplicated, forced
// and hidden from a child exactly as the launcher does it on DOS.
#include <unistd.h>

#include <array>
#include <cerrno>

#include "platform/dos_machine.h"
#include "platform/internal.h"

namespace platform {
namespace {

using internal::FileIdentity;
using internal::OpenFileEntry;

// The standard devices hold the first entries for good: the host's
// standard descriptors stay open whatever handles the program closes, and
// a table started afresh can always point at them again.
constexpr int kStandardDevices = 5;
constexpr int kHostStandardDescriptors = 3;
// Table entries are bytes, and kClosedHandle is one of them.
constexpr int kSystemFiles = kClosedHandle;

struct SystemFile {
  OpenFileEntry open{-1, Access::kReadWrite};
  int references = 0;
  Sharing sharing = Sharing::kCompatibility;
  FileIdentity identity;
  bool in_use = false;
};

using SystemFileTable = std::array<SystemFile, kSystemFiles>;

// One past the highest entry in use: a program has a few files open, and
// the sharing check need not walk the rest.
int files_end = kStandardDevices;

constexpr SystemFileTable StartingFiles() {
  SystemFileTable made{};
  for (int i = 0; i < kStandardDevices; ++i) {
    made[i].in_use = true;
    made[i].open.descriptor = i < kHostStandardDescriptors ? i : -1;
  }
  return made;
}

// Made at compile time: every file call looks here, and a guarded local
// static would cost each of them a check.
constinit SystemFileTable files = StartingFiles();

SystemFileTable& Files() { return files; }

// The system file table index behind `handle` of `table`, or -1.
int IndexIn(const internal::HandleTableView& table, int handle) {
  if (handle < 0 || handle >= table.count) return -1;
  std::uint8_t index = table.entries[handle];
  if (index >= kSystemFiles || !Files()[index].in_use) return -1;
  return index;
}

int IndexOf(int handle) { return IndexIn(internal::CurrentHandleTable(), handle); }

int LowestClosedHandle() {
  internal::HandleTableView table = internal::CurrentHandleTable();
  for (int handle = 0; handle < table.count; ++handle) {
    std::uint8_t index = table.entries[handle];
    if (index >= kSystemFiles || !Files()[index].in_use) return handle;
  }
  return -1;
}

int FreeSystemFile() {
  for (int index = kStandardDevices; index < kSystemFiles; ++index) {
    if (!Files()[index].in_use) return index;
  }
  return -1;
}

// Drops one reference; the host file is closed with the last one. The
// errno of a failed close, else 0.
int Release(int index) {
  SystemFile& entry = Files()[index];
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
  return Denies(open.sharing, access) || Denies(sharing, open.open.access);
}

}  // namespace

namespace internal {

void StartHandleTable(HandleTableView table) {
  for (int handle = 0; handle < table.count; ++handle) {
    table.entries[handle] =
        handle < kStandardDevices ? std::uint8_t(handle) : kClosedHandle;
  }
}

int HostDescriptor(int dos_handle) {
  int index = IndexOf(dos_handle);
  return index < 0 ? -1 : Files()[index].open.descriptor;
}

const OpenFileEntry* EntryOf(FileHandle file) {
  int index = IndexOf(file.handle);
  if (index < 0) {
    Fail(kInvalidHandle);
    return nullptr;
  }
  return &Files()[index].open;
}

DosError CheckHandleAvailable() {
  if (LowestClosedHandle() < 0 || FreeSystemFile() < 0) {
    return Fail(kTooManyOpenFiles);
  }
  return kNoError;
}

DosError AdoptDescriptor(int descriptor, Access access, Sharing sharing,
                         const FileIdentity& identity, FileHandle* file) {
  file->handle = -1;
  // DOS takes a compatibility-mode read of a read-only file as deny-write.
  if (sharing == Sharing::kCompatibility && access == Access::kRead &&
      identity.read_only) {
    sharing = Sharing::kDenyWrite;
  }
  for (int index = kStandardDevices; index < files_end; ++index) {
    const SystemFile& open = Files()[index];
    if (open.in_use && open.identity.device == identity.device &&
        open.identity.inode == identity.inode && Conflicts(open, access, sharing)) {
      ::close(descriptor);
      return Fail(kSharingViolation);
    }
  }
  int handle = LowestClosedHandle();
  int index = FreeSystemFile();
  if (handle < 0 || index < 0) {
    ::close(descriptor);
    return Fail(kTooManyOpenFiles);
  }
  Files()[index] = SystemFile{{descriptor, access, identity.sized}, 1, sharing, identity, true};
  if (index >= files_end) files_end = index + 1;
  CurrentHandleTable().entries[handle] = std::uint8_t(index);
  file->handle = handle;
  return kNoError;
}

void ResetHandles() {
  for (int index = kStandardDevices; index < kSystemFiles; ++index) {
    if (Files()[index].in_use) {
      ::close(Files()[index].open.descriptor);
      Files()[index] = SystemFile{};
    }
  }
  StartHandleTable(CurrentHandleTable());
}

}  // namespace internal

DosError CloseFile(FileHandle* file) {
  int handle = file->handle;
  file->handle = -1;
  int index = IndexOf(handle);
  if (index < 0) return internal::Fail(kInvalidHandle);
  internal::CurrentHandleTable().entries[handle] = kClosedHandle;
  DosError fault = internal::InjectedFault(testing::Operation::kClose);
  int close_errno = Release(index);
  if (close_errno != 0 && fault == kNoError) {
    return internal::Fail(DosErrorFromErrno(close_errno), close_errno);
  }
  return fault;
}

DosError DuplicateHandle(FileHandle file, FileHandle* duplicate) {
  duplicate->handle = -1;
  int index = IndexOf(file.handle);
  if (index < 0) return internal::Fail(kInvalidHandle);
  int handle = LowestClosedHandle();
  if (handle < 0) return internal::Fail(kTooManyOpenFiles);
  ++Files()[index].references;
  internal::CurrentHandleTable().entries[handle] = std::uint8_t(index);
  duplicate->handle = handle;
  return kNoError;
}

DosError ForceDuplicateHandle(FileHandle file, FileHandle target) {
  int index = IndexOf(file.handle);
  internal::HandleTableView table = internal::CurrentHandleTable();
  if (index < 0 || target.handle < 0 || target.handle >= table.count) {
    return internal::Fail(kInvalidHandle);
  }
  if (target.handle == file.handle) return kNoError;
  // The new reference first: `target` may already share this entry, and
  // closing it must not close the file.
  ++Files()[index].references;
  int closed = IndexOf(target.handle);
  if (closed >= 0) Release(closed);
  table.entries[target.handle] = std::uint8_t(index);
  return kNoError;
}

}  // namespace platform
