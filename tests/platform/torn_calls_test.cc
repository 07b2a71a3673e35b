// The table of host calls and the torn calls of the fault hook: a write
// that puts down half its bytes and fails, a rename that happens and is
// reported as failed, a read that gives half and then fails; each tears
// one call only, and a call that cannot be torn runs as it would.
#include <cerrno>
#include <string>

#include "platform/host.h"
#include "platform/host_calls.h"
#include "platform/testing.h"
#include "support/temp_dir.h"

namespace {

using platform::testing::InjectTornAt;

class TornCallsTest : public PlatformTest {};

TEST_F(TornCallsTest, ATornWritePutsDownHalfAndFailsOnce) {
  platform::FileHandle file;
  ASSERT_EQ(platform::CreateFile(host, dir / "F", &file), platform::kNoError);
  InjectTornAt(host, 1);
  EXPECT_EQ(platform::WriteFile(host, file, "abcdefgh", 8), platform::kWriteFault);  // EIO
  EXPECT_EQ(platform::WriteFile(host, file, "12", 2), platform::kNoError);
  platform::CloseFile(host, &file);
  EXPECT_EQ(ReadBytes(dir / "F"), "abcd12");
}

TEST_F(TornCallsTest, ATornRenameHappensAndIsReportedAsFailed) {
  WriteBytes(dir / "A", "a");
  WriteBytes(dir / "C", "c");
  InjectTornAt(host, 1);
  EXPECT_NE(platform::RenameFile(host, dir / "A", dir / "B"), platform::kNoError);
  EXPECT_FALSE(PathExists(dir / "A"));
  EXPECT_EQ(ReadBytes(dir / "B"), "a");
  InjectTornAt(host, 1);
  EXPECT_NE(platform::ReplaceFile(host, dir / "B", dir / "C"), platform::kNoError);
  EXPECT_EQ(ReadBytes(dir / "C"), "a");
  EXPECT_EQ(platform::RenameFile(host, dir / "C", dir / "D"), platform::kNoError);
}

// A plain file with a size is read whole up to its end by the host, so the
// reader takes the short read for its end; the next read is whole again.
TEST_F(TornCallsTest, ATornReadGivesHalf) {
  WriteBytes(dir / "F", "abcdefgh");
  platform::FileHandle file;
  ASSERT_EQ(platform::OpenFile(host, dir / "F", platform::Access::kRead, &file),
            platform::kNoError);
  char buffer[8];
  std::size_t done = 0;
  InjectTornAt(host, 1);
  EXPECT_EQ(platform::ReadFile(host, file, buffer, 8, &done), platform::kNoError);
  EXPECT_EQ(done, 4u);
  platform::SeekFile(host, file, 0, platform::SeekFrom::kStart);
  EXPECT_EQ(platform::ReadFile(host, file, buffer, 8, &done), platform::kNoError);
  EXPECT_EQ(done, 8u);
  platform::CloseFile(host, &file);
}

// A torn call armed at a call that never reaches the host (a sync) goes
// with it; the next write is whole.
TEST_F(TornCallsTest, OnlyTheCallAtItsNumberIsTorn) {
  platform::FileHandle file;
  ASSERT_EQ(platform::CreateFile(host, dir / "F", &file), platform::kNoError);
  InjectTornAt(host, 1);
  EXPECT_EQ(platform::SyncFile(host, file), platform::kNoError);
  EXPECT_EQ(platform::WriteFile(host, file, "abcdefgh", 8), platform::kNoError);
  platform::CloseFile(host, &file);
  EXPECT_EQ(ReadBytes(dir / "F"), "abcdefgh");
}

// The process's own Host keeps no count of a real night's calls; arming
// anything turns the count on.
TEST_F(TornCallsTest, TheProcessHostCountsNoCallUntilATestArmsOne) {
  char name[] = "talvorn";
  char* argv[] = {name, nullptr};
  platform::Host process(1, argv);
  platform::FileHandle file;
  ASSERT_EQ(platform::CreateFile(process, dir / "F", &file), platform::kNoError);
  EXPECT_EQ(platform::WriteFile(process, file, "ab", 2), platform::kNoError);
  EXPECT_EQ(platform::testing::FaultableCalls(process), 0);
  platform::testing::InjectFaultAt(process, 2, platform::kWriteFault);
  EXPECT_EQ(platform::WriteFile(process, file, "cd", 2), platform::kNoError);
  EXPECT_EQ(platform::WriteFile(process, file, "ef", 2), platform::kWriteFault);
  EXPECT_EQ(platform::testing::FaultableCalls(process), 2);
  platform::CloseFile(process, &file);
  EXPECT_EQ(ReadBytes(dir / "F"), "abcd");
}

// A test's own function in the table: here a disk that is full.
TEST_F(TornCallsTest, AnEntryOfTheTableCanBeReplaced) {
  host.calls().write = [](int, const void*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  };
  platform::FileHandle file;
  ASSERT_EQ(platform::CreateFile(host, dir / "F", &file), platform::kNoError);
  EXPECT_EQ(platform::WriteFile(host, file, "x", 1), platform::kWriteFault);
  host.calls() = platform::RealHostCalls();
  EXPECT_EQ(platform::WriteFile(host, file, "y", 1), platform::kNoError);
  platform::CloseFile(host, &file);
  EXPECT_EQ(ReadBytes(dir / "F"), "y");
}

}  // namespace
