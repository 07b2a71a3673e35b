// What the platform's implementation files share: the failing of a call,
// the fault hook each operation consults, the handle tables, and the look-up
// of names. Each reaches the platform's state through the Host it is given.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_entry.h"
#include "platform/host_calls.h"
#include "platform/platform.h"
#include "platform/testing.h"

namespace platform {
class Host;
}

namespace platform::internal {

/// The failure `error` (and the errno behind it) of the call under way,
/// with its name and path; also recorded on the Host as the last failure,
/// for the code that reads it after the fact (LastError). Every error a
/// platform call returns is made here, so none can leave an older reason
/// in place.
Failure Fail(Host& host, DosError error, int host_errno = 0);

/// Records `failure`, which an earlier call returned, as the last failure
/// once more (a call that reports the same failure each time); returns it.
Failure FailAgain(Host& host, const Failure& failure);

/// True while a process of the process group `group` runs; members that
/// have ended and wait to be reaped do not count.
bool GroupHasLiveMember(int group);

/// Records the current errno, mapped, as the last error; returns it.
Failure FailFromErrno(Host& host);

/// The same for a call that puts data out (a write, a sync, a close): EIO
/// is a write fault there.
Failure FailWritingFromErrno(Host& host);

/// Writes all of `data` to descriptor `fd` through the host's table, again
/// after a signal; a write that takes nothing is kWriteFault.
Failure WriteAll(Host& host, int fd, std::string_view data);

/// Names the platform call under way ("write") for the failure it may
/// record; every faultable call is named by its testing::Operation.
void NameCall(Host& host, std::string_view name);
std::string_view OperationName(testing::Operation operation);

/// Names `path` as the path of the call under way while it lives, so
/// that a failure of the call keeps it (LastFailurePath). A call within
/// another names its own and gives the outer one's back.
class PathCall {
 public:
  PathCall(Host& host, std::string_view path);
  ~PathCall();
  PathCall(const PathCall&) = delete;
  PathCall& operator=(const PathCall&) = delete;

 private:
  std::string_view& call_path_;
  std::string_view outer_;
};

/// True when the entry with this device and inode number is the file of an
/// ExclusiveLock the process holds: it is never deleted or renamed.
bool IsHeldLockFile(Host& host, std::uint64_t device, std::uint64_t inode);

/// The injected fault for this call of `operation`, or kNoError.
/// A fault armed for a directory listing (testing::Operation::kList), not
/// counted as a faultable call.
Failure InjectedListingFault(Host& host);
Failure InjectedFault(Host& host, testing::Operation operation);
void ClearFaults(Host& host);

/// Puts a torn version of the host call that `operation` makes into the
/// host's table of host calls, for that one call (host_calls.cc).
void ArmTornCall(Host& host, testing::Operation operation);
void DisarmTornCalls(Host& host);

/// ResolveName for a path whose exact spelling was just found missing.
/// `*parent_checked` tells whether what is known of the names of the
/// directory that would hold it has just been checked (see
/// NameCache::BeforeOwnChange).
std::string ResolveMissingName(Host& host, std::string_view path,
                               bool* parent_checked = nullptr);

// ---------------------------------------------------------------- handles

/// The program's job file table: `count` one-byte entries, each the index
/// of a system file table entry or kClosedHandle. It lives in the program's
/// prefix, where the launcher rewrites entries directly, so callers ask for
/// it afresh at every use.
struct HandleTableView {
  std::uint8_t* entries;
  std::uint16_t count;
};
HandleTableView CurrentHandleTable(Host& host);

/// Fills `table` as a program's table starts: handles 0 to 4 on the
/// standard devices (input, output, error, auxiliary, printer), the rest
/// closed.
void StartHandleTable(HandleTableView table);

/// The host descriptor behind a DOS handle; -1 when the handle is closed
/// or its device has none on the host (auxiliary, printer).
int HostDescriptor(Host& host, int dos_handle);

/// The entry behind `file`; nullptr when the handle is closed or not one
/// of the table (the caller fails the call with kInvalidHandle).
const OpenFileEntry* EntryOf(Host& host, FileHandle file);

/// The path `open` was opened by, for a PathCall; "" for no entry.
inline std::string_view PathOf(const OpenFileEntry* open) {
  return open == nullptr ? std::string_view() : std::string_view(open->path);
}

/// Reads up to `size` bytes of host descriptor `descriptor` through
/// `calls`, looping over short reads and signals until `size` or the end;
/// `*done` the bytes read. 0, or the host's errno of the read that failed.
/// Safe on any thread. With `offset` 0 or more, reads there and leaves the
/// position alone. With `short_read_ends` (a sized plain file) a short read
/// is the end, which spares the read of nothing that would confirm it.
int ReadDescriptor(const HostCalls& calls, int descriptor, void* buffer, std::size_t size,
                   std::size_t* done, std::int64_t offset = -1, bool short_read_ends = false);

/// The identity of the file open at `descriptor`, and whether it is a
/// directory; false when the host cannot tell. With `changed`, also its
/// time of last change, in the same query.
bool IdentifyOpened(int descriptor, FileIdentity* identity, bool* is_directory,
                    bool* is_plain = nullptr, FileTime* changed = nullptr);

/// kTooManyOpenFiles when an open could not get a handle; asked before a
/// file is opened or created, so that no file is made for nothing.
Failure CheckHandleAvailable(Host& host);

/// Gives the host descriptor `descriptor` a new handle, after the sharing
/// check against every other open of the same file. On failure
/// (kSharingViolation, kTooManyOpenFiles) the descriptor is closed.
Failure AdoptDescriptor(Host& host, int descriptor, Access access, Sharing sharing,
                         const FileIdentity& identity, FileHandle* file);

/// Closes every file of the system file table but the standard devices.
void CloseAllFiles(Host& host);

/// That, and the program's handle table started afresh (tests).
void ResetHandles(Host& host);

/// The host process's environment ("NAME=value"), which the default
/// machine's environment block is built from.
std::vector<std::string> HostEnvironment();

}  // namespace platform::internal
