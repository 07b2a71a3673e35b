// DOS handles: numbers taken from the program's handle table, duplicates
// and forced duplicates sharing one open file, entries the launcher marks
// closed, and the sharing modes of opens of one file.
#include <filesystem>
#include <vector>

#include "platform/host.h"
#include "platform/internal.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace {

using platform::Access;
using platform::FileHandle;
using platform::Sharing;

class HandlesTest : public PlatformTest {
 protected:
  FileHandle Create(const std::string& name) {
    FileHandle file;
    EXPECT_EQ(platform::CreateFile(host, dir / name, &file), platform::kNoError);
    return file;
  }
  void Write(FileHandle file, std::string_view text) {
    EXPECT_EQ(platform::WriteFile(host, file, text.data(), text.size()), platform::kNoError);
  }
};

TEST_F(HandlesTest, OpensTakeTheLowestClosedHandleAfterTheStandardOnes) {
  // 0 to 2 are the host's standard descriptors; 3 and 4 are the auxiliary
  // and printer devices, open as on DOS, so files begin at 5.
  for (int handle = 0; handle < 3; ++handle) {
    EXPECT_EQ(platform::internal::HostDescriptor(host, handle), handle);
  }
  EXPECT_EQ(platform::kStandardOutput.handle, 1);
  EXPECT_EQ(platform::internal::HostDescriptor(host, 3), -1);
  EXPECT_EQ(platform::WriteFile(host, FileHandle{4}, "x", 1), platform::kNoError);

  FileHandle a = Create("A");
  FileHandle b = Create("B");
  EXPECT_EQ(a.handle, 5);
  EXPECT_EQ(b.handle, 6);
  platform::CloseFile(host, &a);
  EXPECT_FALSE(a.IsOpen());
  FileHandle c = Create("C");
  EXPECT_EQ(c.handle, 5);
}

TEST_F(HandlesTest, AFullTableIsTooManyOpenFiles) {
  std::vector<FileHandle> open;
  for (int i = 0; i < 15; ++i) open.push_back(Create("F" + std::to_string(i)));
  EXPECT_EQ(open.back().handle, 19);

  FileHandle more;
  EXPECT_EQ(platform::OpenFile(host, dir / "F0", Access::kRead, &more),
            platform::kTooManyOpenFiles);
  EXPECT_EQ(platform::CreateFile(host, dir / "NEW", &more), platform::kTooManyOpenFiles);
  EXPECT_FALSE(PathExists(dir / "NEW"));  // nothing made for nothing
  std::string name;
  EXPECT_EQ(platform::CreateUniqueFile(host, dir.path(), &more, &name),
            platform::kTooManyOpenFiles);
  EXPECT_EQ(platform::DuplicateHandle(host, open[0], &more), platform::kTooManyOpenFiles);
  EXPECT_FALSE(more.IsOpen());

  platform::CloseFile(host, &open[3]);
  ASSERT_EQ(platform::OpenFile(host, dir / "F0", Access::kRead, &more), platform::kNoError);
  EXPECT_EQ(more.handle, 8);
}

TEST_F(HandlesTest, DuplicatesShareTheFileAndItsPositionUntilTheLastCloses) {
  FileHandle first = Create("SHARED");
  FileHandle second;
  ASSERT_EQ(platform::DuplicateHandle(host, first, &second), platform::kNoError);
  EXPECT_EQ(second.handle, first.handle + 1);
  Write(first, "ab");
  Write(second, "cd");
  std::int64_t position = 0;
  platform::SeekFile(host, first, 0, platform::SeekFrom::kCurrent, &position);
  EXPECT_EQ(position, 4);

  int descriptor = platform::internal::HostDescriptor(host, first.handle);
  EXPECT_EQ(platform::CloseFile(host, &first), platform::kNoError);
  Write(second, "ef");  // the file stays open through the duplicate
  EXPECT_TRUE(PathExists("/proc/self/fd/" + std::to_string(descriptor)));
  EXPECT_EQ(platform::CloseFile(host, &second), platform::kNoError);
  EXPECT_FALSE(PathExists("/proc/self/fd/" + std::to_string(descriptor)));
  EXPECT_EQ(ReadBytes(dir / "SHARED"), "abcdef");

  FileHandle closed{5};
  EXPECT_EQ(platform::CloseFile(host, &closed), platform::kInvalidHandle);
  EXPECT_EQ(platform::DuplicateHandle(host, FileHandle{5}, &second), platform::kInvalidHandle);
  EXPECT_EQ(platform::DuplicateHandle(host, FileHandle{20}, &second), platform::kInvalidHandle);
}

TEST_F(HandlesTest, ForcingClosesTheTargetFirst) {
  FileHandle a = Create("A");
  FileHandle b = Create("B");
  int b_host = platform::internal::HostDescriptor(host, b.handle);
  ASSERT_EQ(platform::ForceDuplicateHandle(host, a, b), platform::kNoError);
  EXPECT_FALSE(PathExists("/proc/self/fd/" + std::to_string(b_host)));
  Write(b, "through b");
  Write(a, ", through a");
  EXPECT_EQ(ReadBytes(dir / "A"), "through b, through a");
  EXPECT_EQ(ReadBytes(dir / "B"), "");

  // Forcing a handle onto the file it already refers to keeps the file.
  EXPECT_EQ(platform::ForceDuplicateHandle(host, a, b), platform::kNoError);
  EXPECT_EQ(platform::ForceDuplicateHandle(host, a, a), platform::kNoError);
  platform::CloseFile(host, &a);
  Write(b, "!");
  EXPECT_EQ(ReadBytes(dir / "A"), "through b, through a!");

  EXPECT_EQ(platform::ForceDuplicateHandle(host, b, FileHandle{20}), platform::kInvalidHandle);
  EXPECT_EQ(platform::ForceDuplicateHandle(host, FileHandle{12}, b), platform::kInvalidHandle);
}

TEST_F(HandlesTest, StandardOutputForcedToAFileAndBack) {
  // What a redirection does: keep a duplicate of the standard handle, force
  // the handle to the file, drop the file's own handle; later force back.
  FileHandle file = Create("OUT.TXT");
  int file_host = platform::internal::HostDescriptor(host, file.handle);
  FileHandle saved;
  ASSERT_EQ(platform::DuplicateHandle(host, platform::kStandardOutput, &saved), platform::kNoError);
  ASSERT_EQ(platform::ForceDuplicateHandle(host, file, platform::kStandardOutput),
            platform::kNoError);
  ASSERT_EQ(platform::CloseFile(host, &file), platform::kNoError);
  EXPECT_EQ(platform::internal::HostDescriptor(host, 1), file_host);
  Write(platform::kStandardOutput, "redirected\r\n");

  ASSERT_EQ(platform::ForceDuplicateHandle(host, saved, platform::kStandardOutput),
            platform::kNoError);
  EXPECT_EQ(platform::internal::HostDescriptor(host, 1), 1);
  EXPECT_FALSE(PathExists("/proc/self/fd/" + std::to_string(file_host)));
  EXPECT_EQ(platform::CloseFile(host, &saved), platform::kNoError);
  EXPECT_EQ(ReadBytes(dir / "OUT.TXT"), "redirected\r\n");
  // Closing the last handle of a standard device leaves the host's
  // descriptor open: it is the console of the whole process.
  EXPECT_TRUE(PathExists("/proc/self/fd/1"));
}

TEST_F(HandlesTest, AnEntryMarkedClosedInTheTableMakesTheHandleInvalid) {
  FileHandle file = Create("LOG");
  platform::internal::HandleTableView table = platform::internal::CurrentHandleTable(host);
  std::uint8_t kept = table.entries[file.handle];
  table.entries[file.handle] = 0xFF;  // as the launcher hides it from a child
  char byte = 0;
  std::size_t got = 0;
  EXPECT_EQ(platform::WriteFile(host, file, "x", 1), platform::kInvalidHandle);
  EXPECT_EQ(platform::ReadFile(host, file, &byte, 1, &got), platform::kInvalidHandle);
  EXPECT_EQ(platform::SeekFile(host, file, 0, platform::SeekFrom::kEnd), platform::kInvalidHandle);
  EXPECT_EQ(platform::internal::HostDescriptor(host, file.handle), -1);
  FileHandle other = Create("OTHER");  // the entry counts as free meanwhile
  EXPECT_EQ(other.handle, file.handle);
  platform::CloseFile(host, &other);

  table.entries[file.handle] = kept;  // and put back afterwards
  EXPECT_EQ(platform::WriteFile(host, file, "x", 1), platform::kNoError);
  EXPECT_EQ(platform::CloseFile(host, &file), platform::kNoError);
  EXPECT_EQ(ReadBytes(dir / "LOG"), "x");
}

TEST_F(HandlesTest, AccessOfTheHandleIsEnforced) {
  WriteBytes(dir / "DATA", "abc");
  FileHandle reader, writer;
  ASSERT_EQ(platform::OpenFile(host, dir / "DATA", Access::kRead, &reader), platform::kNoError);
  ASSERT_EQ(platform::OpenFile(host, dir / "DATA", Access::kWrite, &writer), platform::kNoError);
  char buffer[4];
  std::size_t got = 0;
  EXPECT_EQ(platform::WriteFile(host, reader, "x", 1), platform::kAccessDenied);
  EXPECT_EQ(platform::TruncateFile(host, reader), platform::kAccessDenied);
  EXPECT_EQ(platform::ReadFile(host, writer, buffer, sizeof buffer, &got), platform::kAccessDenied);
  EXPECT_EQ(platform::ReadFile(host, reader, buffer, sizeof buffer, &got), platform::kNoError);
  EXPECT_EQ(std::string(buffer, got), "abc");
}

struct SharingCase {
  Access first_access;
  Sharing first_sharing;
  Access second_access;
  Sharing second_sharing;
  bool read_only_file;
  bool allowed;
};

TEST_F(HandlesTest, SharingModesOfTwoOpensOfOneFile) {
  using A = Access;
  using S = Sharing;
  const SharingCase cases[] = {
      {A::kRead, S::kCompatibility, A::kReadWrite, S::kCompatibility, false, true},
      {A::kReadWrite, S::kCompatibility, A::kRead, S::kCompatibility, false, true},
      {A::kRead, S::kCompatibility, A::kRead, S::kDenyNone, false, false},
      {A::kRead, S::kDenyNone, A::kRead, S::kCompatibility, false, false},
      // A compatibility-mode read of a read-only file is deny-write.
      {A::kRead, S::kDenyNone, A::kRead, S::kCompatibility, true, true},
      {A::kRead, S::kCompatibility, A::kRead, S::kDenyWrite, true, true},
      {A::kRead, S::kCompatibility, A::kRead, S::kDenyRead, true, false},
      {A::kRead, S::kDenyNone, A::kReadWrite, S::kDenyNone, false, true},
      {A::kRead, S::kDenyWrite, A::kRead, S::kDenyWrite, false, true},
      {A::kRead, S::kDenyWrite, A::kWrite, S::kDenyNone, false, false},
      {A::kReadWrite, S::kDenyNone, A::kRead, S::kDenyWrite, false, false},
      {A::kWrite, S::kDenyRead, A::kWrite, S::kDenyNone, false, true},
      {A::kWrite, S::kDenyRead, A::kRead, S::kDenyNone, false, false},
      {A::kWrite, S::kDenyNone, A::kRead, S::kDenyRead, false, true},
      {A::kRead, S::kDenyNone, A::kRead, S::kDenyRead, false, false},
      {A::kRead, S::kDenyAll, A::kRead, S::kDenyNone, false, false},
      {A::kRead, S::kDenyNone, A::kRead, S::kDenyAll, false, false},
  };
  int row = 0;
  for (const SharingCase& c : cases) {
    SCOPED_TRACE("row " + std::to_string(row));
    std::string path = dir / ("FILE" + std::to_string(row++));
    WriteBytes(path, "x");
    std::filesystem::create_hard_link(path, path + ".LNK");
    if (c.read_only_file) platform::SetReadOnly(host, path, true);
    FileHandle first, second;
    ASSERT_EQ(platform::OpenFile(host, path, c.first_access, &first, c.first_sharing),
              platform::kNoError);
    // The same file under another name: sharing goes by the file.
    EXPECT_EQ(platform::OpenFile(host, path + ".LNK", c.second_access, &second, c.second_sharing),
              c.allowed ? platform::kNoError : platform::kSharingViolation);
    EXPECT_EQ(second.IsOpen(), c.allowed);
    platform::CloseFile(host, &second);
    platform::CloseFile(host, &first);
    // With the first closed nothing stands in the way.
    ASSERT_EQ(platform::OpenFile(host, path, c.second_access, &second, c.second_sharing),
              platform::kNoError);
    platform::CloseFile(host, &second);
  }
}

TEST_F(HandlesTest, CreatingAFileOpenDenyingWritesTruncatesNothing) {
  WriteBytes(dir / "CONFIG", "keep");
  FileHandle reader, created;
  ASSERT_EQ(platform::OpenFile(host, dir / "CONFIG", Access::kRead, &reader, Sharing::kDenyWrite),
            platform::kNoError);
  EXPECT_EQ(platform::CreateFile(host, dir / "CONFIG", &created), platform::kSharingViolation);
  bool made = true;
  EXPECT_EQ(platform::OpenOrCreateFile(host, dir / "config", &created, &made),
            platform::kSharingViolation);
  EXPECT_FALSE(made);
  EXPECT_EQ(ReadBytes(dir / "CONFIG"), "keep");
  platform::CloseFile(host, &reader);
  ASSERT_EQ(platform::CreateFile(host, dir / "CONFIG", &created), platform::kNoError);
  platform::CloseFile(host, &created);
  EXPECT_EQ(ReadBytes(dir / "CONFIG"), "");
}

}  // namespace
