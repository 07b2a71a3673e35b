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
  ASSERT_EQ(platform::SetReadOnly(path, true), platform::kNoError);
  std::uint8_t attributes = 0;
  platform::GetAttributes(path, &attributes);
  EXPECT_TRUE(attributes & platform::kAttrReadOnly);

  FileHandle file;
  EXPECT_EQ(platform::DeleteFile(path), platform::kAccessDenied);
  EXPECT_EQ(platform::OpenFile(path, Access::kWrite, &file), platform::kAccessDenied);
  EXPECT_EQ(platform::OpenFile(path, Access::kReadWrite, &file), platform::kAccessDenied);
  EXPECT_EQ(platform::CreateFile(path, &file), platform::kAccessDenied);
  EXPECT_EQ(ReadBytes(path), "keep");

  ASSERT_EQ(platform::OpenFile(path, Access::kRead, &file), platform::kNoError);
  platform::CloseFile(&file);

  // DOS renames and moves a read-only file; it stays read-only.
  MakeDir(dir / "sub");
  ASSERT_EQ(platform::RenameFile(path, dir / "sub/OTHER"), platform::kNoError);
  EXPECT_EQ(ReadBytes(dir / "sub/OTHER"), "keep");
  platform::GetAttributes(dir / "sub/OTHER", &attributes);
  EXPECT_TRUE(attributes & platform::kAttrReadOnly);
  EXPECT_EQ(platform::DeleteFile(dir / "sub/OTHER"), platform::kAccessDenied);
}

TEST_F(FilesTest, DeleteFilesInStopsAtTheFirstFileItCannotDelete) {
  using platform::testing::Operation;
  const struct {
    const char* how;
    std::function<void(const std::string&)> block;  // makes B.TXT undeletable
    platform::DosError error;
  } cases[] = {
      {"read-only", [](const std::string& b) { platform::SetReadOnly(b, true); },
       platform::kAccessDenied},
      {"missing", [](const std::string& b) { std::filesystem::remove(b); }, platform::kFileNotFound},
      {"a directory",
       [](const std::string& b) {
         std::filesystem::remove(b);
         MakeDir(b);
       },
       platform::kAccessDenied},
      {"a failing delete",
       [](const std::string&) {
         platform::testing::InjectFault(Operation::kDelete, 2, platform::kWriteFault);
       },
       platform::kWriteFault},
      {"nothing", [](const std::string&) {}, platform::kNoError},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    std::string d = dir / ("D" + std::to_string(row++));
    ASSERT_EQ(platform::MakeDirectory(d), platform::kNoError);
    for (const char* name : {"A.TXT", "B.TXT", "C.TXT"}) WriteBytes(d + "/" + name, name);
    c.block(d + "/B.TXT");
    // The names are looked up without regard to case, as DeleteFile does.
    EXPECT_EQ(platform::DeleteFilesIn(d + "/", {"a.txt", "B.TXT", "C.TXT"}), c.error);
    EXPECT_FALSE(PathExists(d + "/A.TXT"));
    EXPECT_EQ(PathExists(d + "/C.TXT"), c.error != platform::kNoError);
  }
}

TEST_F(FilesTest, RenameNeverReplaces) {
  WriteBytes(dir / "a", "A");
  WriteBytes(dir / "B", "B");
  EXPECT_EQ(platform::RenameFile(dir / "a", dir / "b"), platform::kAccessDenied);
  EXPECT_EQ(ReadBytes(dir / "B"), "B");
  EXPECT_EQ(platform::RenameFile(dir / "A", dir / "c"), platform::kNoError);
  EXPECT_EQ(ReadBytes(dir / "c"), "A");
  EXPECT_EQ(platform::RenameFile(dir / "gone", dir / "d"), platform::kFileNotFound);
  EXPECT_EQ(platform::RenameFile(dir / "c", dir / "no/such/dir/d"), platform::kPathNotFound);
}

TEST_F(FilesTest, ReplaceFileRenamesOverAPlainFileButNotAReadOnlyOne) {
  WriteBytes(dir / "new", "new");
  WriteBytes(dir / "old.tic", "old");
  EXPECT_EQ(platform::ReplaceFile(dir / "new", dir / "OLD.TIC"), platform::kNoError);
  EXPECT_EQ(ReadBytes(dir / "old.tic"), "new");  // the existing spelling is kept
  EXPECT_FALSE(PathExists(dir / "new"));
  EXPECT_FALSE(PathExists(dir / "OLD.TIC"));

  WriteBytes(dir / "next", "next");
  EXPECT_EQ(platform::ReplaceFile(dir / "next", dir / "fresh"), platform::kNoError);
  EXPECT_EQ(ReadBytes(dir / "fresh"), "next");

  WriteBytes(dir / "third", "third");
  platform::SetReadOnly(dir / "fresh", true);
  EXPECT_EQ(platform::ReplaceFile(dir / "third", dir / "fresh"), platform::kAccessDenied);
  MakeDir(dir / "sub");
  EXPECT_EQ(platform::ReplaceFile(dir / "third", dir / "sub"), platform::kAccessDenied);
  EXPECT_EQ(ReadBytes(dir / "fresh"), "next");
  EXPECT_EQ(ReadBytes(dir / "third"), "third");
}

TEST_F(FilesTest, ErrorsComeBackAsDosNumbers) {
  WriteBytes(dir / "file", "x");
  MakeDir(dir / "sub");
  FileHandle file;
  EXPECT_EQ(platform::OpenFile(dir / "missing", Access::kRead, &file), platform::kFileNotFound);
  EXPECT_EQ(platform::OpenFile(dir / "nodir/x", Access::kRead, &file), platform::kPathNotFound);
  EXPECT_EQ(platform::OpenFile(dir / "file/x", Access::kRead, &file), platform::kPathNotFound);
  EXPECT_EQ(platform::OpenFile(dir / "sub", Access::kRead, &file), platform::kAccessDenied);
  EXPECT_EQ(platform::CreateFile(dir / "sub", &file), platform::kAccessDenied);
  EXPECT_EQ(platform::DeleteFile(dir / "sub"), platform::kAccessDenied);
  EXPECT_EQ(platform::MakeDirectory(dir / "sub"), platform::kAccessDenied);
  EXPECT_EQ(platform::MakeDirectory(dir / "x/y"), platform::kPathNotFound);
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
  ASSERT_EQ(platform::SetReadOnly(dir / "locked", true), platform::kNoError);
  EXPECT_TRUE(platform::IsWritableDirectory(dir / "Open"));
  EXPECT_TRUE(platform::IsWritableDirectory(dir / "OPEN"));  // case-blind
  EXPECT_FALSE(platform::IsWritableDirectory(dir / "locked"));
  EXPECT_FALSE(platform::IsWritableDirectory(dir / "file"));
  EXPECT_FALSE(platform::IsWritableDirectory(dir / "missing"));
}

TEST_F(FilesTest, ReadWriteSeekTruncateAndTimeStamp) {
  FileHandle file;
  ASSERT_EQ(platform::CreateFile(dir / "data", &file), platform::kNoError);
  ASSERT_EQ(platform::WriteFile(file, "hello world", 11), platform::kNoError);
  std::int64_t position = 0;
  platform::SeekFile(file, 5, platform::SeekFrom::kStart, &position);
  EXPECT_EQ(position, 5);
  EXPECT_EQ(platform::TruncateFile(file), platform::kNoError);
  platform::FileTime stamp{1000000000, 123456789};
  EXPECT_EQ(platform::SetFileTime(file, stamp), platform::kNoError);
  platform::CloseFile(&file);
  EXPECT_EQ(ReadBytes(dir / "data"), "hello");

  ASSERT_EQ(platform::OpenFile(dir / "data", Access::kRead, &file), platform::kNoError);
  platform::FileTime read_back;
  platform::GetFileTime(file, &read_back);
  EXPECT_EQ(read_back, stamp);
  char buffer[16];
  std::size_t got = 0;
  platform::ReadFile(file, buffer, sizeof buffer, &got);
  EXPECT_EQ(std::string(buffer, got), "hello");
  platform::ReadFile(file, buffer, sizeof buffer, &got);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(platform::CloseFile(&file), platform::kNoError);
  EXPECT_EQ(platform::CloseFile(&file), platform::kInvalidHandle);
}

TEST_F(FilesTest, CopyPermissionsGivesTheModelsBits) {
  namespace fs = std::filesystem;
  WriteBytes(dir / "model", "");
  WriteBytes(dir / "Copy", "");
  fs::permissions(dir / "model", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(platform::CopyPermissions(dir / "MODEL", dir / "copy"), platform::kNoError);
  EXPECT_EQ(fs::status(dir / "Copy").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(platform::CopyPermissions(dir / "none", dir / "Copy"), platform::kFileNotFound);
  EXPECT_EQ(platform::CopyPermissions(dir / "model", dir / "none"), platform::kFileNotFound);
}

TEST_F(FilesTest, InjectedFaultsFireOnTheNthCall) {
  using platform::testing::Operation;
  platform::testing::InjectFault(Operation::kRename, 2, platform::kAccessDenied);
  WriteBytes(dir / "1", "");
  WriteBytes(dir / "2", "");
  EXPECT_EQ(platform::RenameFile(dir / "1", dir / "a"), platform::kNoError);
  EXPECT_EQ(platform::RenameFile(dir / "2", dir / "b"), platform::kAccessDenied);
  EXPECT_EQ(platform::LastError(), platform::kAccessDenied);
  EXPECT_EQ(platform::RenameFile(dir / "2", dir / "b"), platform::kNoError);

  platform::testing::InjectFault(Operation::kWrite, 1, platform::kWriteFault, true);
  FileHandle file;
  ASSERT_EQ(platform::CreateFile(dir / "w", &file), platform::kNoError);
  EXPECT_EQ(platform::WriteFile(file, "x", 1), platform::kWriteFault);
  EXPECT_EQ(platform::WriteFile(file, "x", 1), platform::kWriteFault);
  platform::CloseFile(&file);
  EXPECT_EQ(ReadBytes(dir / "w"), "");
}

// A fault at a call number counts calls of every kind, and fires once.
TEST_F(FilesTest, AFaultAtTheNthCallOfAnyKind) {
  platform::testing::InjectFaultAt(3, platform::kWriteFault);
  FileHandle file;
  ASSERT_EQ(platform::CreateFile(dir / "w", &file), platform::kNoError);
  EXPECT_EQ(platform::WriteFile(file, "x", 1), platform::kNoError);
  EXPECT_EQ(platform::CloseFile(&file), platform::kWriteFault);
  EXPECT_EQ(platform::SyncFileSystem(dir / "w"), platform::kNoError);
  EXPECT_EQ(ReadBytes(dir / "w"), "x");
}

TEST_F(FilesTest, SyncFileSystemNeedsAnExistingPath) {
  EXPECT_EQ(platform::SyncFileSystem(dir.path()), platform::kNoError);
  EXPECT_EQ(platform::SyncFileSystem(dir / "missing/x"), platform::kPathNotFound);
  platform::testing::InjectFault(platform::testing::Operation::kSync, 1, platform::kWriteFault);
  EXPECT_EQ(platform::SyncFileSystem(dir.path()), platform::kWriteFault);
}

TEST_F(FilesTest, OpenedFilesAreCloseOnExec) {
  FileHandle file;
  ASSERT_EQ(platform::CreateFile(dir / "f", &file), platform::kNoError);
  // A child would inherit the descriptor only without FD_CLOEXEC; the
  // descriptor number is visible in /proc, so check the flag there.
  std::string fdinfo = ReadBytes("/proc/self/fdinfo/" + std::to_string(platform::internal::HostDescriptor(platform::HostInUse(), file.handle)));
  platform::CloseFile(&file);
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
  ASSERT_EQ(platform::OpenOrCreateFile(dir / "PART1.FAQ", &file, &created), platform::kNoError);
  EXPECT_FALSE(created);
  platform::CloseFile(&file);
  EXPECT_EQ(ReadBytes(dir / "part1.faq"), "kept");
  EXPECT_FALSE(PathExists(dir / "PART1.FAQ"));

  // A name DOS cannot hold is not made.
  EXPECT_EQ(platform::OpenOrCreateFile(dir / "*.FAQ", &file, &created), platform::kPathNotFound);
  EXPECT_FALSE(created);
  EXPECT_FALSE(PathExists(dir / "*.FAQ"));

  MakeDir(dir / "sub");
  WriteBytes(dir / "file", "x");
  WriteBytes(dir / "LOCKED", "x");
  platform::SetReadOnly(dir / "LOCKED", true);
  EXPECT_EQ(platform::OpenOrCreateFile(dir / "sub", &file, &created), platform::kAccessDenied);
  EXPECT_EQ(platform::OpenOrCreateFile(dir / "LOCKED", &file, &created), platform::kAccessDenied);
  EXPECT_EQ(platform::OpenOrCreateFile(dir / "file/x", &file, &created), platform::kPathNotFound);
  EXPECT_EQ(platform::OpenOrCreateFile(dir / "no/x", &file, &created), platform::kPathNotFound);
  EXPECT_FALSE(created);
}

TEST_F(FilesTest, CreateUniqueGivesANewNameEachTime) {
  SetTimeOfDay(10, 11, 12, 13);  // the same clock for both calls
  // A spelling of the first name the clock gives, in other letter case.
  WriteBytes(dir / "0a0b0c0d", "theirs");
  FileHandle first, second;
  std::string first_name, second_name;
  std::string directory = dir.path().substr(0, dir.path().size() - 1);  // no separator
  ASSERT_EQ(platform::CreateUniqueFile(directory, &first, &first_name), platform::kNoError);
  ASSERT_EQ(platform::CreateUniqueFile(dir.path(), &second, &second_name), platform::kNoError);
  EXPECT_NE(first_name, second_name);
  EXPECT_EQ(first_name.substr(0, dir.path().size()), dir.path());
  std::string leaf = first_name.substr(dir.path().size());
  EXPECT_EQ(leaf.size(), 8u);
  EXPECT_EQ(leaf.find_first_not_of("0123456789ABCDEF"), std::string::npos) << leaf;
  EXPECT_NE(leaf, "0A0B0C0D");
  EXPECT_EQ(ReadBytes(dir / "0a0b0c0d"), "theirs");

  ASSERT_EQ(platform::WriteFile(first, "one", 3), platform::kNoError);
  platform::SeekFile(first, 0, platform::SeekFrom::kStart);
  char buffer[4];
  std::size_t got = 0;
  ASSERT_EQ(platform::ReadFile(first, buffer, sizeof buffer, &got), platform::kNoError);
  EXPECT_EQ(std::string(buffer, got), "one");
  platform::CloseFile(&first);
  platform::CloseFile(&second);
  EXPECT_EQ(ReadBytes(first_name), "one");
  EXPECT_EQ(ReadBytes(second_name), "");
  std::uint8_t attributes = 0;
  ASSERT_EQ(platform::GetAttributes(second_name, &attributes), platform::kNoError);
  EXPECT_EQ(attributes, platform::kAttrArchive);
}

TEST_F(FilesTest, CreateUniqueNeedsAnExistingDirectory) {
  WriteBytes(dir / "file", "");
  FileHandle file;
  std::string name = "old";
  EXPECT_EQ(platform::CreateUniqueFile(dir / "missing/", &file, &name), platform::kPathNotFound);
  EXPECT_EQ(platform::CreateUniqueFile(dir / "file", &file, &name), platform::kPathNotFound);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(name, "");
}

TEST_F(FilesTest, ALocalFileIsNoNetworkDrive) {
  FileHandle file;
  ASSERT_EQ(platform::CreateFile(dir / "SWAP", &file), platform::kNoError);
  bool remote = true;
  EXPECT_EQ(platform::IsNetworkDrive(file, &remote), platform::kNoError);
  EXPECT_FALSE(remote);
  platform::CloseFile(&file);
  EXPECT_EQ(platform::IsNetworkDrive(file, &remote), platform::kInvalidHandle);
  EXPECT_EQ(platform::IsNetworkDrive(FileHandle{12}, &remote), platform::kInvalidHandle);
}

}  // namespace
