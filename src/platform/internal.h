// State shared by the platform's implementation files: the last error, the
// test settings of testing.h, the fault hook each operation consults, the
// handle tables, what is known of directories' names, and what the
// simulated machine asks of the rest of the platform.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/testing.h"

namespace platform::internal {

/// Records `error` (and the errno behind it) as the last error; returns it.
DosError Fail(DosError error, int host_errno = 0);

/// Records the current errno, mapped, as the last error; returns it.
DosError FailFromErrno();

/// True when the entry with this device and inode number is the file of an
/// ExclusiveLock the process holds: it is never deleted or renamed.
bool IsHeldLockFile(std::uint64_t device, std::uint64_t inode);

/// The injected fault for this call of `operation`, or kNoError.
/// A fault armed for a directory listing (testing::Operation::kList), not
/// counted as a faultable call.
DosError InjectedListingFault();
DosError InjectedFault(testing::Operation operation);
void ClearFaults();

/// Puts a torn version of the host call that `operation` makes into the
/// table of host calls, for that one call (host_calls.cc).
void ArmTornCall(testing::Operation operation);
void DisarmTornCalls();
void ResetHostCalls();

/// ResolveName for a path whose exact spelling was just found missing.
/// `*parent_checked` tells whether what is known of the names of the
/// directory that would hold it has just been checked (see
/// BeforeOwnChange).
std::string ResolveMissingName(std::string_view path, bool* parent_checked = nullptr);

// ---------------------------------------------------------------- handles

/// The program's job file table: `count` one-byte entries, each the index
/// of a system file table entry or kClosedHandle. It lives in the program's
/// prefix, where the launcher rewrites entries directly, so callers ask for
/// it afresh at every use.
struct HandleTableView {
  std::uint8_t* entries;
  std::uint16_t count;
};
HandleTableView CurrentHandleTable();

/// Fills `table` as a program's table starts: handles 0 to 4 on the
/// standard devices (input, output, error, auxiliary, printer), the rest
/// closed.
void StartHandleTable(HandleTableView table);

/// The host descriptor behind a DOS handle; -1 when the handle is closed
/// or its device has none on the host (auxiliary, printer).
int HostDescriptor(int dos_handle);

/// The open file behind a handle, as the file services need it.
struct OpenFileEntry {
  int descriptor;  // -1: a device without host side, which acts as NUL
  Access access;
  bool short_read_ends = false;  // FileIdentity::sized
};

/// The entry behind `file`; nullptr (and the last error kInvalidHandle)
/// when the handle is closed or not one of the table.
const OpenFileEntry* EntryOf(FileHandle file);

/// Reads up to `size` bytes of host descriptor `descriptor`, looping over
/// short reads and signals until `size` or the end; `*done` the bytes read.
/// 0, or the host's errno of the read that failed. Safe on any thread.
/// With `offset` 0 or more, reads there and leaves the position alone.
/// With `short_read_ends` (a sized plain file) a short read is the end,
/// which spares the read of nothing that would confirm it.
int ReadDescriptor(int descriptor, void* buffer, std::size_t size, std::size_t* done,
                   std::int64_t offset = -1, bool short_read_ends = false);

/// The file an open descriptor refers to, for the sharing check.
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool read_only = false;
  /// A plain file that had a size when it was opened: the host then reads
  /// it whole up to its end, so a short read is its end. Files that say
  /// they are empty (/proc, /sys) and devices may give less before the end.
  bool sized = false;
};

/// The identity of the file open at `descriptor`, and whether it is a
/// directory; false when the host cannot tell.
bool IdentifyOpened(int descriptor, FileIdentity* identity, bool* is_directory,
                    bool* is_plain = nullptr);

/// kTooManyOpenFiles when an open could not get a handle; asked before a
/// file is opened or created, so that no file is made for nothing.
DosError CheckHandleAvailable();

/// Gives the host descriptor `descriptor` a new handle, after the sharing
/// check against every other open of the same file. On failure
/// (kSharingViolation, kTooManyOpenFiles) the descriptor is closed.
DosError AdoptDescriptor(int descriptor, Access access, Sharing sharing,
                         const FileIdentity& identity, FileHandle* file);

/// Closes every handle but the standard ones and puts those back (tests).
void ResetHandles();

// ---------------------------------------------------------------- names

/// The state of a directory that what is known of its names is tied to:
/// its identity and modification time. `valid` is false when it cannot be
/// read.
struct DirectoryStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  bool valid = false;
  bool operator==(const DirectoryStamp&) const = default;
};
DirectoryStamp StampOf(const std::string& directory);

/// True when `name` holds a letter from "a" to "z".
bool HasLowerCaseLetter(std::string_view name);

/// True when `directory` (a full host path) is known to hold no name with
/// a lower-case letter and its stamp, `now`, has not changed since that was
/// learnt, so that an upper-case name missing as spelled is missing in
/// every spelling.
bool HoldsNoLowerCaseNames(const std::string& directory, const DirectoryStamp& now);

/// Records what a listing of the whole of `directory`, begun at `stamp`,
/// found.
void RememberListing(const std::string& directory, const DirectoryStamp& stamp,
                     bool lower_case_seen);

/// The spelling `found` that a scan of `directory`, begun at `stamp`, found
/// for `leaf`; recalled while the directory's stamp is still `now` and
/// the platform has changed nothing in it since.
bool RecallMatch(const std::string& directory, const DirectoryStamp& now,
                 std::string_view leaf, std::string* found);
void RememberMatch(const std::string& directory, const DirectoryStamp& stamp,
                   std::string_view leaf, const std::string& found);

/// Bracket every change the platform itself makes to the entries of the
/// directory that holds `path` (creating or removing the entry `path`):
/// before it, what is known is dropped if someone else changed the
/// directory (a look-up that has just checked it makes this needless);
/// after it, the knowledge is kept with the new modification time, or
/// dropped when the change `added` the name and it holds a lower-case
/// letter.
void BeforeOwnChange(std::string_view path);
void AfterOwnChange(std::string_view path, bool added);

/// Drops all that is known of directories' names. The machine calls it
/// after every child program has run.
void ForgetNameCache();

struct TestSettings {
  std::optional<DateTime> clock;
  std::string* console_sink = nullptr;
  std::string* error_sink = nullptr;
};
TestSettings& Settings();

void ResetCommandLine();

/// The host process's environment ("NAME=value"), which the default
/// machine's environment block is built from.
std::vector<std::string> HostEnvironment();

/// No time limit for children, and no stop signal seen.
void ResetChildState();

/// Drops the installed machine; the next use builds a default one.
void ResetMachine();

}  // namespace platform::internal
