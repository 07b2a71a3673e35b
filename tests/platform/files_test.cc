// Files with DOS meaning: the read-only attribute holds for root too, a
// rename never replaces, errors come back as DOS numbers, and faults can be
// injected.
#include <cerrno>
#include <filesystem>
#include <functional>

#include "platform/host.h"
#include "platform/internal.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/temp_dir.h"

namespace {

using platform::Access;
using platform::FileHandle;

class FilesTest : public PlatformTest {};

TEST_F(FilesTest, ReadOnlyFileCannotBeDeletedOrWrittenEvenAsRoot) {
  std::string path = dir / "LOCKED.TXT";
  WriteBytes(path, "keep");
  ASSERT_EQ(platform::SetReadOnly(host, path, true), platform::kNoError);
  std::uint8_t attributes = 0;
  platform::GetAttributes(host, path, &attributes);
  EXPECT_TRUE(attributes & platform::kAttrReadOnly);

  FileHandle file;
  EXPECT_EQ(platform::DeleteFile(host, path), platform::kAccessDenied);
  EXPECT_EQ(platform::OpenFile(host, path, Access::kWrite, &file), platform::kAccessDenied);
  EXPECT_EQ(platform::OpenFile(host, path, Access::kReadWrite, &file), platform::kAccessDenied);
  EXPECT_EQ(platform::CreateFile(host, path, &file), platform::kAccessDenied);
  EXPECT_EQ(ReadBytes(path), "keep");

  ASSERT_EQ(platform::OpenFile(host, path, Access::kRead, &file), platform::kNoError);
  platform::CloseFile(host, &file);

  // DOS renames and moves a read-only file; it stays read-only.
  MakeDir(dir / "sub");
  ASSERT_EQ(platform::RenameFile(host, path, dir / "sub/OTHER"), platform::kNoError);
  EXPECT_EQ(ReadBytes(dir / "sub/OTHER"), "keep");
  platform::GetAttributes(host, dir / "sub/OTHER", &attributes);
  EXPECT_TRUE(attributes & platform::kAttrReadOnly);
  EXPECT_EQ(platform::DeleteFile(host, dir / "sub/OTHER"), platform::kAccessDenied);
}

TEST_F(FilesTest, DeleteFilesInStopsAtTheFirstFileItCannotDelete) {
  using platform::testing::Operation;
  const struct {
    const char* how;
    std::function<void(const std::string&)> block;  // makes B.TXT undeletable
    platform::DosError error;
  } cases[] = {
      {"read-only", [this](const std::string& b) { platform::SetReadOnly(host, b, true); },
       platform::kAccessDenied},
      {"missing", [](const std::string& b) { std::filesystem::remove(b); }, platform::kFileNotFound},
      {"a directory",
       [](const std::string& b) {
         std::filesystem::remove(b);
         MakeDir(b);
       },
       platform::kAccessDenied},
      {"a failing delete",
       [this](const std::string&) {
         platform::testing::InjectFault(host, Operation::kDelete, 2, platform::kWriteFault);
       },
       platform::kWriteFault},
      {"nothing", [](const std::string&) {}, platform::kNoError},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    std::string d = dir / ("D" + std::to_string(row++));
    ASSERT_EQ(platform::MakeDirectory(host, d), platform::kNoError);
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) WriteBytes(d + "/" + name, name);
    c.block(d + "/B.TXT");
    // The names are looked up without regard to case, as DeleteFile does.
    EXPECT_EQ(platform::DeleteFilesIn(host, d + "/", {"a.txt", "B.TXT", "C.TXT"}), c.error);
    EXPECT_FALSE(PathExists(d + "/A.TXT"));
    EXPECT_EQ(PathExists(d + "/C.TXT"), c.error != platform::kNoError);
  }
}

TEST_F(FilesTest, RenameNeverReplaces) {
  WriteBytes(dir / "a", "A");
  WriteBytes(dir / "B", "B");
  EXPECT_EQ(platform::RenameFile(host, dir / "a", dir / "b"), platform::kAccessDenied);
  EXPECT_EQ(ReadBytes(dir / "B"), "B");
  EXPECT_EQ(platform::RenameFile(host, dir / "A", dir / "c"), platform::kNoError);
  EXPECT_EQ(ReadBytes(dir / "c"), "A");
  EXPECT_EQ(platform::RenameFile(host, dir / "gone", dir / "d"), platform::kFileNotFound);
  EXPECT_EQ(platform::RenameFile(host, dir / "c", dir / "no/such/dir/d"), platform::kPathNotFound);
}

TEST_F(FilesTest, ReplaceFileRenamesOverAPlainFileButNotAReadOnlyOne) {
  WriteBytes(dir / "new", "new");
  WriteBytes(dir / "old.tic", "old");
  EXPECT_EQ(platform::ReplaceFile(host, dir / "new", dir / "OLD.TIC"), platform::kNoError);
  EXPECT_EQ(ReadBytes(dir / "old.tic"), "new");  // the existing spelling is kept
  EXPECT_FALSE(PathExists(dir / "new"));
  EXPECT_FALSE(PathExists(dir / "OLD.TIC"));

  WriteBytes(dir / "next", "next");
  EXPECT_EQ(platform::ReplaceFile(host, dir / "next", dir / "fresh"), platform::kNoError);
  EXPECT_EQ(ReadBytes(dir / "fresh"), "next");

  WriteBytes(dir / "third", "third");
  platform::SetReadOnly(host, dir / "fresh", true);
  EXPECT_EQ(platform::ReplaceFile(host, dir / "third", dir / "fresh"), platform::kAccessDenied);
  MakeDir(dir / "sub");
  EXPECT_EQ(platform::ReplaceFile(host, dir / "third", dir / "sub"), platform::kAccessDenied);
  EXPECT_EQ(ReadBytes(dir / "fresh"), "next");
  EXPECT_EQ(ReadBytes(dir / "third"), "third");
}

TEST_F(FilesTest, ErrorsComeBackAsDosNumbers) {
  WriteBytes(dir / "file", "x");
  MakeDir(dir / "sub");
  FileHandle file;
  EXPECT_EQ(platform::OpenFile(host, dir / "missing", Access::kRead, &file),
            platform::kFileNotFound);
  EXPECT_EQ(platform::OpenFile(host, dir / "nodir/x", Access::kRead, &file),
            platform::kPathNotFound);
  EXPECT_EQ(platform::OpenFile(host, dir / "file/x", Access::kRead, &file),
            platform::kPathNotFound);
  EXPECT_EQ(platform::OpenFile(host, dir / "sub", Access::kRead, &file), platform::kAccessDenied);
  EXPECT_EQ(platform::CreateFile(host, dir / "sub", &file), platform::kAccessDenied);
  EXPECT_EQ(platform::DeleteFile(host, dir / "sub"), platform::kAccessDenied);
  EXPECT_EQ(platform::MakeDirectory(host, dir / "sub"), platform::kAccessDenied);
  EXPECT_EQ(platform::MakeDirectory(host, dir / "x/y"), platform::kPathNotFound);
}

TEST(ErrnoMappingTest, EachHostErrorHasItsDosNumber) {
  const struct {
    int host;
    platform::DosError dos;
  } cases[] = {
      {0, platform::kNoError},          {ENOENT, platform::kFileNotFound},
      {ENOTDIR, platform::kPathNotFound}, {ENAMETOOLONG, platform::kPathNotFound},
      {EMFILE, platform::kTooManyOpenFiles}, {ENFILE, platform::kTooManyOpenFiles},
      {EACCES, platform::kAccessDenied}, {EPERM, platform::kAccessDenied},
      {EROFS, platform::kAccessDenied},  {EEXIST, platform::kAccessDenied},
      {EISDIR, platform::kAccessDenied}, {EBADF, platform::kInvalidHandle},
      {ENOMEM, platform::kNotEnoughMemory}, {ENOEXEC, platform::kBadFormat},
      {EXDEV, platform::kNotSameDevice}, {ENOSPC, platform::kWriteFault},
      {EDQUOT, platform::kWriteFault},   {EIO, platform::kReadFault},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    EXPECT_EQ(platform::DosErrorFromErrno(c.host), c.dos);
  }
}

TEST_F(FilesTest, WritableDirectoryIsTheOwnersWriteBitEvenForRoot) {
  MakeDir(dir / "Open");
  MakeDir(dir / "locked");
  WriteBytes(dir / "file", "x");
  ASSERT_EQ(platform::SetReadOnly(host, dir / "locked", true), platform::kNoError);
  EXPECT_TRUE(platform::IsWritableDirectory(host, dir / "Open"));
  EXPECT_TRUE(platform::IsWritableDirectory(host, dir / "OPEN"));  // case-blind
  EXPECT_FALSE(platform::IsWritableDirectory(host, dir / "locked"));
  EXPECT_FALSE(platform::IsWritableDirectory(host, dir / "file"));
  EXPECT_FALSE(platform::IsWritableDirectory(host, dir / "missing"));
}

TEST_F(FilesTest, ReadWriteSeekTruncateAndTimeStamp) {
  FileHandle file;
  ASSERT_EQ(platform::CreateFile(host, dir / "data", &file), platform::kNoError);
  ASSERT_EQ(platform::WriteFile(host, file, "hello world", 11), platform::kNoError);
  std::int64_t position = 0;
  platform::SeekFile(host, file, 5, platform::SeekFrom::kStart, &position);
  EXPECT_EQ(position, 5);
  EXPECT_EQ(platform::TruncateFile(host, file), platform::kNoError);
  platform::FileTime stamp{1000000000, 123456789};
  EXPECT_EQ(platform::SetFileTime(host, file, stamp), platform::kNoError);
  platform::CloseFile(host, &file);
  EXPECT_EQ(ReadBytes(dir / "data"), "hello");

  ASSERT_EQ(platform::OpenFile(host, dir / "data", Access::kRead, &file), platform::kNoError);
  platform::FileTime read_back;
  platform::GetFileTime(host, file, &read_back);
  EXPECT_EQ(read_back, stamp);
  char buffer[16];
  std::size_t got = 0;
  platform::ReadFile(host, file, buffer, sizeof buffer, &got);
  EXPECT_EQ(std::string(buffer, got), "hello");
  platform::ReadFile(host, file, buffer, sizeof buffer, &got);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(platform::CloseFile(host, &file), platform::kNoError);
  EXPECT_EQ(platform::CloseFile(host, &file), platform::kInvalidHandle);
}

TEST_F(FilesTest, CopyPermissionsGivesTheModelsBits) {
  namespace fs = std::filesystem;
  WriteBytes(dir / "model", "");
  WriteBytes(dir / "Copy", "");
  fs::permissions(dir / "model", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(platform::CopyPermissions(host, dir / "MODEL", dir / "copy"), platform::kNoError);
  EXPECT_EQ(fs::status(dir / "Copy").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(platform::CopyPermissions(host, dir / "none", dir / "Copy"), platform::kFileNotFound);
  EXPECT_EQ(platform::CopyPermissions(host, dir / "model", dir / "none"), platform::kFileNotFound);
}

TEST_F(FilesTest, InjectedFaultsFireOnTheNthCall) {
  using platform::testing::Operation;
  platform::testing::InjectFault(host, Operation::kRename, 2, platform::kAccessDenied);
  WriteBytes(dir / "1", "");
  WriteBytes(dir / "2", "");
  EXPECT_EQ(platform::RenameFile(host, dir / "1", dir / "a"), platform::kNoError);
  EXPECT_EQ(platform::RenameFile(host, dir / "2", dir / "b"), platform::kAccessDenied);
  EXPECT_EQ(platform::LastError(host), platform::kAccessDenied);
  EXPECT_EQ(platform::RenameFile(host, dir / "2", dir / "b"), platform::kNoError);

  platform::testing::InjectFault(host, Operation::kWrite, 1, platform::kWriteFault, true);
  FileHandle file;
  ASSERT_EQ(platform::CreateFile(host, dir / "w", &file), platform::kNoError);
  EXPECT_EQ(platform::WriteFile(host, file, "x", 1), platform::kWriteFault);
  EXPECT_EQ(platform::WriteFile(host, file, "x", 1), platform::kWriteFault);
  platform::CloseFile(host, &file);
  EXPECT_EQ(ReadBytes(dir / "w"), "");
}

// A fault at a call number counts calls of every kind, and fires once.
TEST_F(FilesTest, AFaultAtTheNthCallOfAnyKind) {
  platform::testing::InjectFaultAt(host, 3, platform::kWriteFault);
  FileHandle file;
  ASSERT_EQ(platform::CreateFile(host, dir / "w", &file), platform::kNoError);
  EXPECT_EQ(platform::WriteFile(host, file, "x", 1), platform::kNoError);
  EXPECT_EQ(platform::CloseFile(host, &file), platform::kWriteFault);
  EXPECT_EQ(platform::SyncFileSystem(host, dir / "w"), platform::kNoError);
  EXPECT_EQ(ReadBytes(dir / "w"), "x");
}

TEST_F(FilesTest, SyncFileSystemNeedsAnExistingPath) {
  EXPECT_EQ(platform::SyncFileSystem(host, dir.path()), platform::kNoError);
  EXPECT_EQ(platform::SyncFileSystem(host, dir / "missing/x"), platform::kPathNotFound);
  platform::testing::InjectFault(host, platform::testing::Operation::kSync, 1,
                                 platform::kWriteFault);
  EXPECT_EQ(platform::SyncFileSystem(host, dir.path()), platform::kWriteFault);
}

TEST_F(FilesTest, OpenedFilesAreCloseOnExec) {
  FileHandle file;
  ASSERT_EQ(platform::CreateFile(host, dir / "f", &file), platform::kNoError);
  // A child would inherit the descriptor only without FD_CLOEXEC; the
  // descriptor number is visible in /proc, so check the flag there.
  std::string fdinfo = ReadBytes(
      "/proc/self/fdinfo/" + std::to_string(platform::internal::HostDescriptor(host, file.handle)));
  platform::CloseFile(host, &file);
  auto at = fdinfo.find("flags:");
  ASSERT_NE(at, std::string::npos);
  unsigned long flags = std::stoul(fdinfo.substr(at + 6), nullptr, 8);
  EXPECT_TRUE(flags & 02000000) << fdinfo;  // O_CLOEXEC
}

}  // namespace

namespace {

TEST_F(FilesTest, OpenOrCreateOpensAnyCaseOrCreatesAsGivenNeverTruncating) {
  WriteBytes(dir / "part1.faq", "kept");
  FileHandle file;
  bool created = true;
  ASSERT_EQ(platform::OpenOrCreateFile(host, dir / "PART1.FAQ", &file, &created),
            platform::kNoError);
  EXPECT_FALSE(created);
  platform::CloseFile(host, &file);
  EXPECT_EQ(ReadBytes(dir / "part1.faq"), "kept");
  EXPECT_FALSE(PathExists(dir / "PART1.FAQ"));

  // A name DOS cannot hold is not made.
  EXPECT_EQ(platform::OpenOrCreateFile(host, dir / "*.FAQ", &file, &created),
            platform::kPathNotFound);
  EXPECT_FALSE(created);
  EXPECT_FALSE(PathExists(dir / "*.FAQ"));

  MakeDir(dir / "sub");
  WriteBytes(dir / "file", "x");
  WriteBytes(dir / "LOCKED", "x");
  platform::SetReadOnly(host, dir / "LOCKED", true);
  EXPECT_EQ(platform::OpenOrCreateFile(host, dir / "sub", &file, &created),
            platform::kAccessDenied);
  EXPECT_EQ(platform::OpenOrCreateFile(host, dir / "LOCKED", &file, &created),
            platform::kAccessDenied);
  EXPECT_EQ(platform::OpenOrCreateFile(host, dir / "file/x", &file, &created),
            platform::kPathNotFound);
  EXPECT_EQ(platform::OpenOrCreateFile(host, dir / "no/x", &file, &created),
            platform::kPathNotFound);
  EXPECT_FALSE(created);
}

// A new file is made as spelled; anything already of that name, in any
// case, is left as it is.
TEST_F(FilesTest, CreateNewMakesOnlyAFileThatIsNotThere) {
  FileHandle file;
  ASSERT_EQ(platform::CreateNewFile(host, dir / "PART1.FAQ", &file), platform::kNoError);
  ASSERT_EQ(platform::WriteFile(host, file, "new", 3), platform::kNoError);
  platform::CloseFile(host, &file);
  EXPECT_EQ(ReadBytes(dir / "PART1.FAQ"), "new");

  WriteBytes(dir / "part2.faq", "kept");
  MakeDir(dir / "SUB");
  std::filesystem::create_symlink(dir / "nowhere", dir / "LINK");
  for (const char* name : {"PART1.FAQ", "PART2.FAQ", "part1.faq", "sub", "LINK"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(platform::CreateNewFile(host, dir / name, &file), platform::kFileExists);
    EXPECT_FALSE(file.IsOpen());
  }
  EXPECT_EQ(ReadBytes(dir / "PART1.FAQ"), "new");
  EXPECT_EQ(ReadBytes(dir / "part2.faq"), "kept");
  EXPECT_FALSE(PathExists(dir / "PART2.FAQ"));
  EXPECT_FALSE(PathExists(dir / "nowhere"));
  EXPECT_EQ(platform::CreateNewFile(host, dir / "*.FAQ", &file), platform::kPathNotFound);
  EXPECT_EQ(platform::CreateNewFile(host, dir / "no/x", &file), platform::kPathNotFound);
}

// A held file leaves the handle table; what it appends goes at the end,
// and a torn append is cut back off.
TEST_F(FilesTest, AHeldFileAppendsOutsideTheHandleTable) {
  WriteBytes(dir / "LIST", "one\r\n");
  FileHandle file;
  bool created = true;
  ASSERT_EQ(platform::OpenOrCreateFile(host, dir / "LIST", &file, &created), platform::kNoError);
  int handle = file.handle;
  platform::HeldFile held;
  ASSERT_EQ(platform::HoldOpenFile(host, &file, &held), platform::kNoError);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(held.Size(), 5);
  ASSERT_EQ(platform::OpenFile(host, dir / "LIST", platform::Access::kRead, &file),
            platform::kNoError);
  EXPECT_EQ(file.handle, handle);  // free again
  platform::CloseFile(host, &file);
  EXPECT_EQ(held.Append(host, "two\r\n"), platform::kNoError);
  platform::testing::InjectTornAt(host, 1);
  EXPECT_EQ(held.Append(host, "three\r\n"), platform::kWriteFault);
  held.CutBack(host, held.Size());
  EXPECT_EQ(held.Append(host, "four\r\n"), platform::kNoError);
  EXPECT_EQ(held.Close(host), platform::kNoError);
  EXPECT_EQ(ReadBytes(dir / "LIST"), "one\r\ntwo\r\nfour\r\n");
  EXPECT_EQ(held.Close(host), platform::kInvalidHandle);
}

TEST_F(FilesTest, CreateUniqueGivesANewNameEachTime) {
  SetTimeOfDay(host, 10, 11, 12, 13);  // the same clock for both calls
  // A spelling of the first name the clock gives, in other letter case.
  WriteBytes(dir / "0a0b0c0d", "theirs");
  FileHandle first, second;
  std::string first_name, second_name;
  std::string directory = dir.path().substr(0, dir.path().size() - 1);  // no separator
  ASSERT_EQ(platform::CreateUniqueFile(host, directory, &first, &first_name), platform::kNoError);
  ASSERT_EQ(platform::CreateUniqueFile(host, dir.path(), &second, &second_name),
            platform::kNoError);
  EXPECT_NE(first_name, second_name);
  EXPECT_EQ(first_name.substr(0, dir.path().size()), dir.path());
  std::string leaf = first_name.substr(dir.path().size());
  EXPECT_EQ(leaf.size(), 8u);
  EXPECT_EQ(leaf.find_first_not_of("0123456789ABCDEF"), std::string::npos) << leaf;
  EXPECT_NE(leaf, "0A0B0C0D");
  EXPECT_EQ(ReadBytes(dir / "0a0b0c0d"), "theirs");

  ASSERT_EQ(platform::WriteFile(host, first, "one", 3), platform::kNoError);
  platform::SeekFile(host, first, 0, platform::SeekFrom::kStart);
  char buffer[4];
  std::size_t got = 0;
  ASSERT_EQ(platform::ReadFile(host, first, buffer, sizeof buffer, &got), platform::kNoError);
  EXPECT_EQ(std::string(buffer, got), "one");
  platform::CloseFile(host, &first);
  platform::CloseFile(host, &second);
  EXPECT_EQ(ReadBytes(first_name), "one");
  EXPECT_EQ(ReadBytes(second_name), "");
  std::uint8_t attributes = 0;
  ASSERT_EQ(platform::GetAttributes(host, second_name, &attributes), platform::kNoError);
  EXPECT_EQ(attributes, platform::kAttrArchive);
}

TEST_F(FilesTest, CreateUniqueNeedsAnExistingDirectory) {
  WriteBytes(dir / "file", "");
  FileHandle file;
  std::string name = "old";
  EXPECT_EQ(platform::CreateUniqueFile(host, dir / "missing/", &file, &name),
            platform::kPathNotFound);
  EXPECT_EQ(platform::CreateUniqueFile(host, dir / "file", &file, &name), platform::kPathNotFound);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(name, "");
}

TEST_F(FilesTest, ALocalFileIsNoNetworkDrive) {
  FileHandle file;
  ASSERT_EQ(platform::CreateFile(host, dir / "SWAP", &file), platform::kNoError);
  bool remote = true;
  EXPECT_EQ(platform::IsNetworkDrive(host, file, &remote), platform::kNoError);
  EXPECT_FALSE(remote);
  platform::CloseFile(host, &file);
  EXPECT_EQ(platform::IsNetworkDrive(host, file, &remote), platform::kInvalidHandle);
  EXPECT_EQ(platform::IsNetworkDrive(host, FileHandle{12}, &remote), platform::kInvalidHandle);
}

// The open that brings the time of last change gives what GetFileTime
// gives, fails as OpenFile fails, and leaves no time behind a failure.
TEST_F(FilesTest, AnOpenWithItsTimeGivesTheFilesTimeOfLastChange) {
  namespace fs = std::filesystem;
  WriteBytes(dir / "7", "article");
  platform::FileTime stamp{1'700'000'000, 987654321};
  FileHandle file;
  ASSERT_EQ(platform::OpenFile(host, dir / "7", Access::kReadWrite, &file), platform::kNoError);
  ASSERT_EQ(platform::SetFileTime(host, file, stamp), platform::kNoError);
  platform::CloseFile(host, &file);
  platform::FileTime changed;
  ASSERT_EQ(platform::OpenFileAndTime(host, dir / "7", Access::kRead, &file, &changed),
            platform::kNoError);
  platform::FileTime queried;
  platform::GetFileTime(host, file, &queried);
  EXPECT_EQ(changed, stamp);
  EXPECT_EQ(queried, stamp);
  platform::CloseFile(host, &file);

  MakeDir(dir / "8");
  struct Case {
    const char* name;
    std::string path;
    bool fault;
    platform::DosError error;
  } cases[] = {
      {"missing", dir / "9", false, platform::kFileNotFound},
      {"no directory", dir / "none/9", false, platform::kPathNotFound},
      {"a directory", dir / "8", false, platform::kAccessDenied},
      {"a fault", dir / "7", true, platform::kSharingViolation},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fault) {
      platform::testing::InjectFault(host, platform::testing::Operation::kOpen, 1, c.error);
    }
    changed = stamp;
    EXPECT_EQ(platform::OpenFileAndTime(host, c.path, Access::kRead, &file, &changed), c.error);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(changed, platform::FileTime{});
  }
}

}  // namespace
