// The one door between the programs and the host. Everything the programs
// need from the operating system -- files, directories, names, attributes,
// the clock, the environment, the console, the exit chain and the program
// heap -- is reached through the functions declared here, with DOS meaning:
// case-blind names, DOS wildcards, the read-only attribute enforced for every
// user, renames that never replace, and DOS error numbers as results. Each
// function that uses the platform's state is handed the Host (host.h) that
// holds it, as its first parameter; the pure ones need none.
//
// The POSIX implementation lives in posix_*.cc; a Windows one would be one
// more set of files chosen by CMake. Nothing outside src/platform includes a
// system header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

/// The platform's state (host.h). Every service that reads or changes it
/// is handed the Host to act on, as its first parameter.
class Host;

// ---------------------------------------------------------------- errors

/// DOS error numbers, the code of every platform call's result (0 =
/// success; the call returns it inside a Failure, below).
using DosError = int;
inline constexpr DosError kNoError = 0;
inline constexpr DosError kFileNotFound = 2;
inline constexpr DosError kPathNotFound = 3;
inline constexpr DosError kTooManyOpenFiles = 4;
inline constexpr DosError kAccessDenied = 5;
inline constexpr DosError kInvalidHandle = 6;
inline constexpr DosError kNotEnoughMemory = 8;
inline constexpr DosError kBadFormat = 11;
inline constexpr DosError kNotSameDevice = 17;
inline constexpr DosError kNoMoreFiles = 18;
inline constexpr DosError kWriteFault = 29;
inline constexpr DosError kReadFault = 30;
inline constexpr DosError kSharingViolation = 32;
inline constexpr DosError kFileExists = 80;

/// Maps a host errno value to the DOS error number that DOS would give.
DosError DosErrorFromErrno(int host_errno);

/// The last failing platform call, as the Host records it (like DOS's
/// extended error): its DOS error, errno and path. For the code that still
/// reads a failure after the fact (the reading of EXTRACT.LST, the
/// archiver's unlisted "*.*") rather than from the Failure its call
/// returned; a call made in between, a cleanup's, may have put its own
/// failure there.
DosError LastError(Host& host);
int LastHostErrno(Host& host);

/// The path named by the last failing platform call (Failure::path), as
/// its caller gave it: the file of an open, create, delete, attribute or sync call, the
/// source of a rename, the directory made, removed or listed, the pattern
/// of a search, the file a handle was opened by for a call on the handle
/// (a read, a write, a close). Empty for a handle that is not open.
std::string LastFailurePath(Host& host);

/// The host's words for an errno value ("Permission denied"), for the log
/// lines that name a failure's reason. 0, the errno of a failure that the
/// platform itself refused (a read-only file, an injected fault), gives
/// the words for the last DOS error instead ("Access denied").
std::string HostErrorText(Host& host, int host_errno);

/// Words for a DOS error number ("Access denied").
std::string DosErrorText(DosError error);

/// What every platform call that can fail hands back to the code that made
/// it: the DOS error, the host's errno behind it (0 when the platform
/// refused the call itself), the call ("write") and the path it named (""
/// for a call on a handle opened without one). The default value, which a
/// call that succeeds returns, is no failure. Taken where the call failed
/// and carried up by value, it still names that failure after cleanup
/// calls that fail in their turn.
///
/// It reads as its DOS error where a DosError is wanted, so that
/// `if (OpenFile(...) != kNoError)`, `switch (error)` and
/// `DosError error = DeleteFile(...)` keep their meaning; code that logs
/// or hands the failure up keeps the whole value instead.
struct Failure {
  DosError error = kNoError;
  int host_errno = 0;
  std::string_view call;  // static text
  std::string path;

  bool failed() const { return error != kNoError; }
  operator DosError() const { return error; }
  // Neither "if (failure)" nor "!failure": a call that once returned bool
  // and now returns a Failure must not compile with its sense turned round.
  explicit operator bool() const = delete;
};

/// The failure that the platform call which just returned `error` recorded
/// on the Host, or the bare DOS error when the last one recorded is
/// another's; kNoError gives no failure. For code that kept only the
/// DosError of a call: code that keeps the Failure the call returned
/// needs none of this.
Failure FailureOf(Host& host, DosError error);

/// The host's words for the failure's errno ("Permission denied"), or the
/// words for its DOS error when the host gave none ("Access denied").
std::string FailureReason(const Failure& failure);

/// `first` when it is a failure, else `then`: cleanup after a failure
/// never replaces its reason.
inline Failure FirstFailure(Failure first, Failure then) {
  return first.failed() ? std::move(first) : std::move(then);
}

// ---------------------------------------------------------------- paths

/// The separator the host uses between path components.
inline constexpr char kPathSeparator = '/';

/// The separator between the directories of a search path such as PATH
/// (":" on POSIX; DOS had ";").
inline constexpr char kSearchPathSeparator = ':';

/// True for every character that ends a directory part on this host ("/" on
/// POSIX; DOS had "\" and ":").
bool IsPathDelimiter(char c);

/// The absolute form of `path` with "." and ".." resolved and no trailing
/// separator (except for the root itself). An empty path gives the current
/// directory. Purely textual: no component is looked up.
std::string FullPath(std::string_view path);

/// The current directory as an absolute path without trailing separator.
std::string CurrentDirectory();

/// Changes the current directory. kPathNotFound when it does not exist.
Failure ChangeDirectory(Host& host, std::string_view path);

/// The host spelling of `path`: every component that exists is matched
/// case-blind (the exact spelling first, then the first case-blind match in
/// directory order); components that do not exist keep the given spelling.
/// A component without letters is never searched for by scanning.
std::string ResolveName(Host& host, std::string_view path);

/// True when two existing paths lie on the same "drive": the same file
/// system, so that a rename between them can work. False when either is
/// missing.
bool SameDrive(Host& host, std::string_view a, std::string_view b);

// ---------------------------------------------------------------- files

enum class Access { kRead, kWrite, kReadWrite };

/// What an open denies to the other opens of the same file, as DOS's file
/// sharing gives it. Compatibility-mode opens of the program never conflict
/// with each other; one of them for reading a read-only file counts as
/// kDenyWrite.
enum class Sharing { kCompatibility, kDenyAll, kDenyWrite, kDenyRead, kDenyNone };

/// An open file: a DOS handle, the index of an entry of the program's handle
/// table. The host files behind handles are close-on-exec: no child
/// inherits them.
struct FileHandle {
  int handle = -1;
  bool IsOpen() const { return handle >= 0; }
};

/// The handles every program starts with (3 and 4, the auxiliary and the
/// printer device, are open too and behave as DOS's NUL device here).
inline constexpr FileHandle kStandardInput{0}, kStandardOutput{1}, kStandardError{2};

/// Opens an existing file; it takes the lowest closed handle. Only plain
/// files open: a FIFO, socket or device is kFileNotFound, as DOS has none,
/// and a symbolic link opens what it points to. "NAME." opens NAME.
/// kFileNotFound / kPathNotFound when missing; kAccessDenied when write
/// access is asked for a read-only file or the name is a directory;
/// kSharingViolation when the sharing modes of this open and of another
/// open of the same file exclude each other; kTooManyOpenFiles when no
/// handle is free.
Failure OpenFile(Host& host, std::string_view path, Access access, FileHandle* file,
                  Sharing sharing = Sharing::kCompatibility);

/// Creates a file, or truncates an existing one, open for reading and
/// writing in compatibility mode. kAccessDenied for a read-only file, a
/// directory or an entry that is no plain file; kPathNotFound when the
/// directory part is missing or the name holds "*" or "?";
/// kSharingViolation (nothing truncated) when the file is open in a mode
/// that excludes it; kTooManyOpenFiles.
Failure CreateFile(Host& host, std::string_view path, FileHandle* file);

/// Opens an existing file for reading and writing, or creates it when no
/// entry of that name exists (DOS's extended open with "open if it exists,
/// else create"), with one look-up of the name where OpenFile followed by
/// CreateFile needs two. `*created` tells which happened. An existing file
/// is never truncated. Errors as OpenFile; kPathNotFound when the directory
/// part is missing.
Failure OpenOrCreateFile(Host& host, std::string_view path, FileHandle* file, bool* created);

/// Creates `path` as a new file open for reading and writing (DOS's
/// create-new-file): kFileExists, with nothing changed, when an entry of
/// that name is there in any letter case (a directory or a link too). The
/// open does the existence test itself, so that a file that is usually new
/// costs no look-up before it. Other errors as CreateFile.
Failure CreateNewFile(Host& host, std::string_view path, FileHandle* file);

/// DOS's create-unique-file: a new file in `directory` whose name (eight
/// characters made from the clock, no extension) no entry there has in any
/// letter case, open for reading and writing, with the normal attribute.
/// `*full_name` is `directory`, a separator when it lacks one, and the
/// name. kPathNotFound when the directory is missing; kAccessDenied where
/// nothing can be created; kTooManyOpenFiles.
Failure CreateUniqueFile(Host& host, std::string_view directory, FileHandle* file,
                          std::string* full_name);

/// A second handle for the open file of `file` (DOS's duplicate handle):
/// the lowest closed handle, sharing the file position. kInvalidHandle;
/// kTooManyOpenFiles.
Failure DuplicateHandle(Host& host, FileHandle file, FileHandle* duplicate);

/// Makes `target` refer to the open file of `file` (DOS's force duplicate),
/// closing what `target` referred to first. kInvalidHandle when `file` is
/// not open or `target` is no handle of the table.
Failure ForceDuplicateHandle(Host& host, FileHandle file, FileHandle target);

/// DOS's network-drive query of a handle: `*remote` is true when the file
/// lies on a network file system (NFS, SMB/CIFS, 9P, AFS, Ceph, Coda, NCP,
/// and the like), false for a local one or a device. kInvalidHandle.
Failure IsNetworkDrive(Host& host, FileHandle file, bool* remote);

/// Reads up to `size` bytes; `*done` is the number read, less than `size`
/// only at the end of the file (0 there): short reads of the host are
/// looped over. kAccessDenied on a handle opened for writing only.
Failure ReadFile(Host& host, FileHandle file, void* buffer, std::size_t size,
                  std::size_t* done);

/// What a piece of a file is reduced to by a PieceReader (a checksum of it,
/// say); called on whichever thread read the piece.
using PieceDigest = std::uint64_t (*)(const void* bytes, std::size_t size);

/// Reads `file` from its position in pieces of `piece_size` bytes on two
/// threads, every other piece on a second one, and reduces each piece with
/// `digest` on the thread that read it, so that reading and the work on the
/// bytes run on both at once with no bytes passed between them. Each Next
/// gives the next piece's digest and length in the order of the file: what
/// ReadFile(file, buffer, piece_size, ...) at that point followed by
/// digest(buffer, done) would give, with the fault hook consulted as by
/// that call; after a short piece or an error there is nothing more (0
/// bytes, digest of nothing not taken). The file must stay open and be read
/// by nothing else while the reader lives; its position is left where the
/// reader found it. Where no thread can be started, all is done in the
/// caller's.
class PieceReader {
 public:
  PieceReader(Host& host, FileHandle file, std::size_t piece_size, PieceDigest digest);
  ~PieceReader();
  PieceReader(const PieceReader&) = delete;
  PieceReader& operator=(const PieceReader&) = delete;

  /// kInvalidHandle; kAccessDenied on a handle opened for writing only;
  /// the host's error of that piece's read. `*digest` is 0 unless `*done`
  /// is above 0.
  Failure Next(std::uint64_t* digest, std::size_t* done);

  struct State;

 private:
  std::unique_ptr<State> state_;
};

/// A file a run appends to again and again (a list it adds a line to for
/// every FAQ of a group, say), held open outside the handle table, as an
/// ExclusiveLock's descriptor is: holding many costs no DOS handle, and no
/// child inherits one. Nothing but the holder reads or writes the file
/// while it is held, so the holder knows where it ends. Each call consults
/// the fault hook as the handle calls do.
class HeldFile {
 public:
  HeldFile() = default;
  HeldFile(HeldFile&& other) noexcept;
  HeldFile& operator=(HeldFile&& other) noexcept;
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  /// Closes it, without a report: a holder that needs one calls Close.
  ~HeldFile();

  bool IsOpen() const { return fd_ >= 0; }
  /// Where it ends, as far as this holder wrote it.
  std::int64_t Size() const { return size_; }

  /// Writes `bytes` at its end (a kWrite call). On failure Size() stays
  /// where it was, and the caller cuts back what may have gone out.
  Failure Append(Host& host, std::string_view bytes);

  /// Cuts the file back to `size` bytes, where it ended before a failed
  /// append (a kTruncate call), so that no part of a line stays to run
  /// into the next one; when that fails, the file is closed, its end being
  /// unknown. The last error stays the one it had before.
  void CutBack(Host& host, std::int64_t size);

  /// Closes it (a kClose call): the host's report of data that did not
  /// get out, if any.
  Failure Close(Host& host);

 private:
  friend Failure HoldOpenFile(Host& host, FileHandle* file, HeldFile* held);
  int fd_ = -1;
  std::int64_t size_ = 0;
  std::string path_;
};

/// Takes the open `*file`, positioned at the end of the file, out of the
/// handle table into `*held` (whose file, if any, is closed first); `*file`
/// is closed then. kInvalidHandle when it is not open or has a duplicate.
Failure HoldOpenFile(Host& host, FileHandle* file, HeldFile* held);

/// Writes what was written to `file` through to the disk (fsync).
/// kInvalidHandle; kWriteFault (or the host's error) when the disk fails.
Failure SyncFile(Host& host, FileHandle file);

/// Writes the entries of directory `path` through to the disk (fsync), so
/// that a rename or create in it outlives a crash. kPathNotFound.
Failure SyncDirectory(Host& host, std::string_view path);

/// Writes `size` bytes; a short write is reported as kWriteFault.
/// kAccessDenied on a handle opened for reading only.
Failure WriteFile(Host& host, FileHandle file, const void* buffer, std::size_t size);

enum class SeekFrom { kStart, kCurrent, kEnd };

/// Moves the file position; `*position` receives the new absolute position
/// when not null.
Failure SeekFile(Host& host, FileHandle file, std::int64_t offset, SeekFrom from,
                  std::int64_t* position = nullptr);

/// Cuts the file at the current position (DOS: a write of zero bytes);
/// kAccessDenied on a handle opened for reading only.
Failure TruncateFile(Host& host, FileHandle file);

/// Closes the handle and marks `*file` closed; the host file is closed
/// with the last handle that refers to it. Closing a closed handle is
/// kInvalidHandle.
Failure CloseFile(Host& host, FileHandle* file);

/// Time of last change, kept at the host's precision.
struct FileTime {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;
  bool operator==(const FileTime&) const = default;
};

Failure GetFileTime(Host& host, FileHandle file, FileTime* time);

/// OpenFile, and the file's time of last change as GetFileTime gives it,
/// taken by the open's own status query rather than by one more call.
Failure OpenFileAndTime(Host& host, std::string_view path, Access access, FileHandle* file,
                         FileTime* changed, Sharing sharing = Sharing::kCompatibility);
Failure SetFileTime(Host& host, FileHandle file, FileTime time);

/// Deletes a file. kAccessDenied for a read-only file or a directory;
/// kFileNotFound for an entry that is no plain file.
Failure DeleteFile(Host& host, std::string_view path);

/// Deletes the files `names` of `directory` (which ends in a separator, or
/// is empty for the current one), in order, as DeleteFile does each; stops
/// at the first failure and returns its error. One look at the directory
/// before and one after, not one pair per file.
Failure DeleteFilesIn(Host& host, std::string_view directory,
                       const std::vector<std::string>& names);

/// Renames or moves a file or directory, read-only ones too, as DOS does.
/// Never replaces an existing entry (kAccessDenied, as DOS);
/// kNotSameDevice across file systems; kPathNotFound for a new name that
/// holds "*" or "?"; kFileNotFound for an entry that is no plain file.
Failure RenameFile(Host& host, std::string_view from, std::string_view to);

/// A program's own files under names no DOS program spells (a writer's
/// hidden temporaries, say) need none of DOS's search for another letter
/// case, which costs a listing of the directory for every missing name
/// with a lower-case letter. These two take `path` exactly as spelled.
///
/// Writes `data` as a new file `path`, which must not exist yet (O_EXCL:
/// kAccessDenied with the host's EEXIST when it does); on an error the
/// file is removed again.
Failure WriteNewFileExact(Host& host, std::string_view path, std::string_view data);

/// Opens the existing file `path` exactly as spelled, as OpenFile does in
/// all else (compatibility mode); missing in that spelling is kFileNotFound
/// without a look at the directory's other names.
Failure OpenFileExact(Host& host, std::string_view path, Access access, FileHandle* file);

/// Gives the file `from` the new name `to`, both exactly as spelled, in one
/// step that never replaces an existing entry (kAccessDenied with the
/// host's EEXIST when `to` exists).
Failure MoveToNewNameExact(Host& host, std::string_view from, std::string_view to);

/// A file written whole before it has a name (Linux's O_TMPFILE): made in
/// a directory without an entry there, so that no name of it shows, a
/// crash leaves nothing to clear away, and naming it later is the one
/// change to the directory. It is a host descriptor, not a DOS handle: a
/// writer holds a batch of them at once. Closing one that was never named
/// drops it.
class UnnamedFile {
 public:
  UnnamedFile() = default;
  ~UnnamedFile();
  UnnamedFile(UnnamedFile&& other) noexcept;
  UnnamedFile& operator=(UnnamedFile&& other) noexcept;
  UnnamedFile(const UnnamedFile&) = delete;
  UnnamedFile& operator=(const UnnamedFile&) = delete;
  bool IsOpen() const { return descriptor_ >= 0; }

 private:
  friend Failure WriteUnnamedFile(Host&, std::string_view, std::string_view, UnnamedFile*,
                                  bool*);
  friend Failure NameUnnamedFile(Host&, UnnamedFile*, std::string_view);
  int descriptor_ = -1;
};

/// Writes `data` in one write as a file without a name in `directory`
/// (ending in the separator, spelled exactly). On an error nothing of it
/// stays. `*unsupported` is set when this host or the directory's file
/// system cannot make such a file or name it later; the caller then writes
/// a named temporary instead (WriteNewFileExact), as it does for
/// kTooManyOpenFiles.
Failure WriteUnnamedFile(Host& host, std::string_view directory, std::string_view data,
                         UnnamedFile* file, bool* unsupported);

/// How many files the process may have open at once, after raising its
/// own limit as far as the host lets it (the soft limit to the hard one):
/// a writer that holds a batch of unnamed files open sizes itself by it.
std::size_t RaiseOpenFileLimit(Host& host);

/// Gives `file` the name `path`, exactly as spelled, in the directory it
/// was made in, and closes it. Never replaces an existing entry
/// (kAccessDenied with the host's EEXIST, the file still open to be named
/// otherwise).
Failure NameUnnamedFile(Host& host, UnnamedFile* file, std::string_view path);

/// Renames `from` over `to` in one step, so that at no instant is `to`
/// missing or partly written: the crash-safe end of a rewrite. A missing
/// `to` is simply made. When `to` is a symbolic link, the file it points to
/// is replaced and the link stays. kAccessDenied for a read-only `to` (as
/// DOS would refuse to replace it) or a directory; kNotSameDevice across
/// file systems; kPathNotFound for a name that holds "*" or "?".
Failure ReplaceFile(Host& host, std::string_view from, std::string_view to);

/// Writes to disk everything the host still holds unwritten for the file
/// system on which `path` lies (its files, their data and its directories),
/// so that a later crash cannot take back what was written before. The
/// error when the host reports that something could not be written.
Failure SyncFileSystem(Host& host, std::string_view path);

/// SyncFileSystem on a thread of its own, so that the caller goes on (with
/// the next batch of files) while the disk writes. The thread makes only
/// the sync's own host call; everything else, the injected faults too,
/// happens on the caller's thread in Begin and Finish. One at a time.
class BackgroundSync {
 public:
  BackgroundSync();
  ~BackgroundSync();  // waits for a sync under way
  BackgroundSync(const BackgroundSync&) = delete;
  BackgroundSync& operator=(const BackgroundSync&) = delete;

  /// Begins the sync of the file system that holds `path`. An error that
  /// comes before the writing (the path cannot be opened, an injected
  /// fault) is returned here, and nothing is under way.
  Failure Begin(Host& host, std::string_view path);
  /// True from Begin until Finish.
  bool Busy() const;
  /// True when Finish will not wait.
  bool Ended() const;
  /// Waits for the sync to end; its error as SyncFileSystem gives it
  /// (kNoError when none was begun).
  Failure Finish(Host& host);

 private:
  struct Under;
  std::unique_ptr<Under> under_;
};

/// Creates one directory level. kAccessDenied when the name exists;
/// kPathNotFound when the parent is missing or the name holds "*" or "?".
Failure MakeDirectory(Host& host, std::string_view path);

/// Removes an empty directory.
Failure RemoveDirectory(Host& host, std::string_view path);

/// What tells one version of a file from another: a program that
/// replaces or changes the file changes at least one of these.
struct FileStatus {
  std::int64_t size = 0;
  FileTime modified;
  std::uint64_t device = 0, inode = 0;
  bool operator==(const FileStatus&) const = default;
};

/// The status of the plain file at `path` (through a symbolic link).
/// kFileNotFound / kPathNotFound; kAccessDenied for a directory.
Failure GetFileStatus(Host& host, std::string_view path, FileStatus* status);

// ---------------------------------------------------------------- locks

/// An exclusive lock (flock) that the process holds until Release, the
/// object's end or the process's end, whichever comes first; a crashed run
/// leaves nothing that holds it. Taking it never waits. The descriptor is
/// close-on-exec and outside the handle table: no child holds the lock.
class ExclusiveLock {
 public:
  enum class Result {
    kTaken,   // this process holds it now
    kHeld,    // another process holds it (holder); nothing was changed
    kFailed,  // it could not be opened or locked (failure)
  };

  explicit ExclusiveLock(Host& host) : host_(&host) {}
  ExclusiveLock(const ExclusiveLock&) = delete;
  ExclusiveLock& operator=(const ExclusiveLock&) = delete;
  ~ExclusiveLock();

  /// Locks the plain file `path`, made when missing (looked up
  /// case-blind). Taken, the file holds this process's pid and is refused
  /// to DeleteFile, DeleteFilesIn and RenameFile while it is held. A file
  /// this user may only read locks all the same, without the pid. Held by
  /// another, holder() is the pid that its file names (empty when none).
  Result TakeFile(std::string_view path);

  /// Locks the directory `path` itself: nothing is made in it. Held by
  /// another, holder() is the pid of the process that the host names as
  /// holding it (empty when it names none); `*holder` too when given.
  Result TakeDirectory(std::string_view path, std::string* holder = nullptr);

  /// Of the last take: the holder when it was kHeld, the failure when it
  /// was kFailed (no failure otherwise).
  const std::string& holder() const { return holder_; }
  const Failure& failure() const { return failure_; }

  void Release();
  bool IsHeld() const { return fd_ >= 0; }

 private:
  Result Take(int fd, bool pid_file, bool write_pid);
  Result Refuse(Failure failure);
  Host& host() const;
  Host* host_;
  int fd_ = -1;
  std::string holder_;
  Failure failure_;
};

// ---------------------------------------------------------------- attributes

inline constexpr std::uint8_t kAttrReadOnly = 0x01;
inline constexpr std::uint8_t kAttrHidden = 0x02;
inline constexpr std::uint8_t kAttrSystem = 0x04;
inline constexpr std::uint8_t kAttrVolumeLabel = 0x08;
inline constexpr std::uint8_t kAttrDirectory = 0x10;
inline constexpr std::uint8_t kAttrArchive = 0x20;
inline constexpr std::uint8_t kAttrAny = 0x3F;

/// The DOS attributes of an entry: directory from the host type, read-only
/// when the owner lacks write permission, hidden for a name beginning with
/// "." (other than "." and ".."), archive for every plain file.
Failure GetAttributes(Host& host, std::string_view path, std::uint8_t* attributes);

/// Sets or clears the read-only attribute (the owner's write permission).
Failure SetReadOnly(Host& host, std::string_view path, bool read_only);

/// True when `path` names an existing directory whose owner has write
/// permission: the read-only test applied to a directory, which
/// GetAttributes never marks read-only. False when missing or not a
/// directory.
bool IsWritableDirectory(Host& host, std::string_view path);

/// True when this user may make and delete entries in the existing
/// directory `path`, by the host's own test of the permissions (which
/// passes everything for root); IsWritableDirectory's read-only test is
/// the owner's alone.
bool UserMayWriteDirectory(Host& host, std::string_view path);

/// kNoError when `path` names an existing directory that this user may
/// list, by the host's own test of the permissions. Otherwise the DOS
/// error, and the host's errno for the reason: ENOENT when it is missing,
/// ENOTDIR when it is no directory, EACCES when this user may not list it.
Failure CheckListableDirectory(Host& host, std::string_view path);

/// Gives `to` the permission bits, owner and group of `from` (who may read
/// and write it), so that a file written to replace another is no more open
/// than the one it replaces and stays the sysop's. Owner and group are kept
/// as far as the host lets this user give them away. kFileNotFound /
/// kPathNotFound when either is missing.
Failure CopyPermissions(Host& host, std::string_view from, std::string_view to);
/// True when `path` is a directory that every user may write and whose
/// entries only their owners may remove (world-writable and sticky, like
/// /tmp): other users' files live there too.
bool IsSharedDirectory(Host& host, std::string_view path);
/// True when `path` is a plain file that this user may execute.
bool IsExecutableFile(Host& host, std::string_view path);
/// Whether anyone but the owner of the plain file at `path` (through a
/// symbolic link) may read it, by its group and other permission bits:
/// what a file holding a secret must not allow. `*owner` is its owner's
/// user id. kFileNotFound / kPathNotFound; kAccessDenied for a directory.
Failure OthersMayRead(Host& host, std::string_view path, bool* others, std::uint32_t* owner);
/// The user id the process runs as.
std::uint32_t ProcessUser();

// ---------------------------------------------------------------- find

/// One entry of a directory search. `attributes` carries the directory and
/// hidden bits only, which the listing gives without a further system call
/// per entry; ask GetAttributes for the rest.
struct FindEntry {
  std::string name;
  std::uint8_t attributes = 0;
};

/// A directory search in progress.
class FindSearch {
 public:
  explicit FindSearch(Host& host) : host_(&host) {}
  FindSearch(const FindSearch&) = delete;
  FindSearch& operator=(const FindSearch&) = delete;
  ~FindSearch();

  /// Starts a search for `pattern` (a path whose last component may hold
  /// DOS wildcards). Entries are returned when their attributes are within
  /// `attribute_mask` plus read-only and archive, as DOS does: directories
  /// and hidden entries only when asked for. kNoMoreFiles when nothing
  /// matches, kPathNotFound when the directory is missing.
  Failure First(std::string_view pattern, std::uint8_t attribute_mask,
                 FindEntry* entry);

  /// The next match, in directory order; kNoMoreFiles at the end, another
  /// error when the listing broke off (a read error of the directory).
  Failure Next(FindEntry* entry);

 private:
  friend Failure ListDirectory(Host& host, std::string_view pattern,
                               std::uint8_t attribute_mask, std::vector<FindEntry>* entries);
  // First, with `tell_unreadable`: a directory that cannot be opened for
  // the listing is kPathNotFound only when it is missing, else the host's
  // error.
  Failure Begin(std::string_view pattern, std::uint8_t attribute_mask, FindEntry* entry,
                bool tell_unreadable);
  void Close();
  Host& host() const;
  Host* host_;
  void* dir_ = nullptr;
  std::string pattern_;
  std::uint8_t mask_ = 0;
};

/// Every entry that a FindSearch for `pattern` and `attribute_mask` would
/// give, read whole, in directory order. Unlike a search it tells a
/// directory that cannot be read from one that holds nothing: an empty
/// listing is kNoError; kPathNotFound when the directory is missing; the
/// host's error when it cannot be read.
Failure ListDirectory(Host& host, std::string_view pattern, std::uint8_t attribute_mask,
                       std::vector<FindEntry>* entries);

/// DOS wildcard match of one name against one pattern component, case-blind.
/// Name and extension (split at the last ".") are matched separately; "?"
/// matches one character or the end of its part, "*" the rest of its part.
bool MatchesDosPattern(std::string_view name, std::string_view pattern);

/// True when the name holds any letter, i.e. a case-blind look-up may find
/// a spelling other than the exact one.
bool HasLetters(std::string_view name);

// ---------------------------------------------------------------- clock

struct DateTime {
  int year = 1994, month = 6, day = 5;
  int day_of_week = 0;  // 0 = Sunday
  int hour = 0, minute = 0, second = 0, hundredths = 0;
};

/// The local date and time of day, to the hundredth of a second.
DateTime Now(Host& host);

/// The host's time now on the scale of FileTime, to compare with a file's
/// time of last change. Always the host's own clock: a test clock set for
/// Now() would make every real file seem to come from another day.
FileTime CurrentFileTime();

/// Seconds since 1970-01-01 00:00 UTC, for the stamps other systems read
/// (a TIC file's Path line). With a test clock set, that clock read as UTC.
std::int64_t UnixTime(Host& host);

/// The UTC date and time `seconds` after 1970-01-01 00:00, day of the week
/// included.
DateTime UtcDateTime(std::int64_t seconds);

// ---------------------------------------------------------------- text

/// `text` in the character set `from` converted into `to` (the host's
/// names, such as "UTF-8", "ISO-8859-1", "CP437"), a character that `to`
/// lacks written as the host transliterates it ("\u20AC" as "EUR", "?" where
/// it knows none). A byte that begins no character of `from` is passed
/// through as it stands. False, `*out` untouched, when the host knows
/// either set by no such name.
bool ConvertCharset(Host& host, std::string_view text, std::string_view from,
                    std::string_view to, std::string* out);

// ---------------------------------------------------------------- process

/// The environment, entry by entry ("NAME=value"), in its order: the
/// entries of the simulated machine's environment block.
std::vector<std::string> EnvironmentEntries(Host& host);

/// The value of the first environment entry that begins with `name`
/// (upper-cased, a-z only, its first 31 characters) and "=", compared
/// exactly, read whole from the whole environment (not only what the
/// simulated 32 KiB block keeps); empty when none. An entry written in
/// lower case is found by no name.
std::string EnvironmentValue(Host& host, std::string_view name);

/// The command-line parameters, without the program name (main gives them
/// to its Host, host.h).
const std::vector<std::string>& CommandLineParameters(Host& host);

/// The full path of the program's own file.
std::string ProgramPath(Host& host);

/// Writes text to the console as it stands; the caller supplies line ends.
void ConsoleWrite(Host& host, std::string_view text);

/// True when the console is a terminal that a person watches, not a file,
/// a pipe or cron's mail: where a progress line belongs. False while a
/// test captures the console.
bool ConsoleIsTerminal(Host& host);

/// Writes text and the DOS line end CR LF.
void ConsoleWriteLine(Host& host, std::string_view text);

/// Writes one line to the standard error (ended by LF), where cron and the
/// service manager collect what went wrong. Never a faultable call.
void ErrorWriteLine(Host& host, std::string_view text);

/// The longest a child may run, in seconds; 0 (the default) for no limit.
/// A child that runs longer is ended with its process group.
void SetChildTimeLimit(Host& host, std::uint32_t seconds);
std::uint32_t ChildTimeLimit(Host& host);

/// When the program runs as root and the directory `directory` belongs to
/// another user: that user's name ("uid N" when the user has none); empty
/// otherwise, and when the directory cannot be examined.
std::string OtherOwnerOfRootRun(Host& host, std::string_view directory);

/// SIGTERM or SIGHUP when one reached the program while a child ran (the
/// child's process group was then ended, and the program is to end too);
/// 0 otherwise.
int StopSignal(Host& host);

/// The exit procedure chain: an installed procedure runs once when the
/// program ends; it may install the one it replaced to let the chain go on.
/// The Host keeps it, with what it holds (the run's log, say), so that it
/// needs no file-level pointers.
using ExitProcedure = std::function<void()>;
ExitProcedure CurrentExitProcedure(Host& host);
void InstallExitProcedure(Host& host, ExitProcedure procedure);

/// Runs the exit chain, then ends the process with `code`.
[[noreturn]] void EndProgram(Host& host, int code);

// ---------------------------------------------------------------- memory

/// The program heap, inside the simulated machine's program block. A
/// request that cannot be met returns nullptr; it never ends the program.
/// Blocks are given back with HeapFree.
void* HeapAllocate(Host& host, std::size_t size);
void HeapFree(Host& host, void* block);

/// Bytes currently taken from the heap.
std::size_t HeapInUse(Host& host);

inline Host& FindSearch::host() const { return *host_; }
inline Host& ExclusiveLock::host() const { return *host_; }

}  // namespace platform
