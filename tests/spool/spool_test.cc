// The numbered spool: the highest number, adding files whole under the
// next numbers, the lock shared by its writers, and the hold-back rule.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/host_calls.h"
#include "platform/testing.h"
#include "spool/hold_back.h"
#include "spool/spool_lock.h"
#include "spool/spool_numbers.h"
#include "spool/spool_writer.h"
#include "support/file_checks.h"
#include "support/temp_dir.h"

namespace {

using platform::testing::Operation;

class SpoolTest : public PlatformTest {
 protected:
  void SetUp() override { spool = dir.path(); }
  std::string spool;
};

// A file system that makes no file without a name (O_TMPFILE), as some
// network file systems: the writer falls back on hidden temporaries.
void WithoutUnnamedFiles(platform::Host& host) {
  host.calls().open = [](const char* path, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE) {
      errno = EOPNOTSUPP;
      return -1;
    }
    return ::open(path, flags, mode);
  };
}

struct WriterKind {
  const char* name;
  bool unnamed;  // the file system makes files without a name
};
constexpr WriterKind kWriterKinds[] = {{"without names", true}, {"hidden temporaries", false}};

TEST_F(SpoolTest, TheHighestNumberCountsNamesWithoutExtensionOnly) {
  EXPECT_EQ(spool::HighestNumber(host, spool), 0);
  WriteBytes(dir / "17", "");
  WriteBytes(dir / "0042", "");
  WriteBytes(dir / "README", "");
  WriteBytes(dir / "99.TXT", "");
  WriteBytes(dir / "99999999999", "");  // beyond the message numbers: 0
  EXPECT_EQ(spool::HighestNumber(host, spool), 42);
  MakeDir(dir / "50");
  EXPECT_EQ(spool::HighestNumber(host, spool), 50);
  EXPECT_EQ(spool::HighestNumber(host, dir / "missing/"), 0);
}

TEST_F(SpoolTest, CommittedFilesTakeTheNextNumbersInOrderAndAreNotedWhole) {
  for (const WriterKind& kind : kWriterKinds) {
    SCOPED_TRACE(kind.name);
    ScopedTempDir fresh;
    const std::string into = fresh.path();
    if (!kind.unnamed) WithoutUnnamedFiles(host);
    WriteBytes(fresh / "7", "old");
    spool::SpoolWriter writer(host, into);
    ASSERT_EQ(writer.Stage("first\n"), platform::kNoError);
    ASSERT_EQ(writer.Stage("second\n"), platform::kNoError);
    // Staged files have no name or a hidden one: no number yet.
    EXPECT_EQ(spool::HighestNumber(host, into), 7);
    EXPECT_EQ(Listing(into).size(), kind.unnamed ? 1u : 3u);
    std::vector<std::int64_t> numbers;
    ASSERT_EQ(writer.Commit(&numbers), platform::kNoError);
    EXPECT_EQ(numbers, (std::vector<std::int64_t>{8, 9}));
    EXPECT_EQ(ReadBytes(fresh / "8"), "first\n");
    EXPECT_EQ(ReadBytes(fresh / "9"), "second\n");
    EXPECT_EQ(spool::ReadWholeNumbers(host, into), (spool::WholeNumbers{8, 9}));
    // The next batch goes on the run; a number taken meanwhile by a writer
    // that does not lock is passed over, and starts a new run.
    WriteBytes(fresh / "10", "someone else's");
    ASSERT_EQ(writer.Stage("third\n"), platform::kNoError);
    ASSERT_EQ(writer.Commit(&numbers), platform::kNoError);
    EXPECT_EQ(numbers, (std::vector<std::int64_t>{11}));
    EXPECT_EQ(ReadBytes(fresh / "10"), "someone else's");
    EXPECT_EQ(ReadBytes(fresh / "11"), "third\n");
    EXPECT_EQ(spool::ReadWholeNumbers(host, into), (spool::WholeNumbers{11, 11}));
    EXPECT_EQ(Listing(into),
              (std::set<std::string>{".whole-articles", "10", "11", "7", "8", "9"}));
    platform::testing::ResetAll(host);
  }
}

// The sync of one batch runs while the next is staged: what is staged
// meanwhile waits for the next commit, and a second commit cannot begin
// before the first has finished.
TEST_F(SpoolTest, FilesStagedWhileACommitSyncsWaitForTheNext) {
  spool::SpoolWriter writer(host, spool);
  ASSERT_EQ(writer.Stage("first\n"), platform::kNoError);
  ASSERT_EQ(writer.BeginCommit(), platform::kNoError);
  EXPECT_TRUE(writer.CommitUnderWay());
  ASSERT_EQ(writer.Stage("second\n"), platform::kNoError);
  EXPECT_NE(writer.BeginCommit(), platform::kNoError);
  std::vector<std::int64_t> numbers;
  ASSERT_EQ(writer.FinishCommit(&numbers), platform::kNoError);
  EXPECT_FALSE(writer.CommitUnderWay());
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{1}));
  EXPECT_EQ(Listing(spool), (std::set<std::string>{"1", ".whole-articles"}));
  ASSERT_EQ(writer.Commit(&numbers), platform::kNoError);
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{2}));
  EXPECT_EQ(ReadBytes(dir / "2"), "second\n");
}

// Files discarded before their sync, or left by a writer that ends
// without committing, leave nothing in the spool.
TEST_F(SpoolTest, DiscardedFilesLeaveNothing) {
  for (const WriterKind& kind : kWriterKinds) {
    SCOPED_TRACE(kind.name);
    ScopedTempDir fresh;
    if (!kind.unnamed) WithoutUnnamedFiles(host);
    {
      spool::SpoolWriter writer(host, fresh.path());
      ASSERT_EQ(writer.Stage("one\n"), platform::kNoError);
      writer.Discard();
      EXPECT_EQ(writer.StagedCount(), 0u);
      ASSERT_EQ(writer.Stage("two\n"), platform::kNoError);
    }
    EXPECT_EQ(Listing(fresh.path()), std::set<std::string>{});
    platform::testing::ResetAll(host);
  }
}

TEST_F(SpoolTest, AFloorKeepsNumbersAboveWhatTheReaderRead) {
  spool::SpoolWriter writer(host, spool);
  writer.SetFloor(500);
  ASSERT_EQ(writer.Stage("a\n"), platform::kNoError);
  std::vector<std::int64_t> numbers;
  ASSERT_EQ(writer.Commit(&numbers), platform::kNoError);
  EXPECT_EQ(numbers, (std::vector<std::int64_t>{501}));
}

// A failed sync links nothing; a failed link keeps the ones before it and
// removes the rest; no temporary is left either way.
TEST_F(SpoolTest, AFailedCommitLeavesWholeFilesOrNone) {
  struct Case {
    const char* name;
    Operation operation;
    int nth;
    std::vector<std::int64_t> linked;
  } cases[] = {
      {"sync", Operation::kSync, 1, {}},
      {"second link", Operation::kRename, 2, {1}},
  };
  for (const WriterKind& kind : kWriterKinds) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + ", " + c.name);
      ScopedTempDir fresh;
      if (!kind.unnamed) WithoutUnnamedFiles(host);
      spool::SpoolWriter writer(host, fresh.path());
      ASSERT_EQ(writer.Stage("one\n"), platform::kNoError);
      ASSERT_EQ(writer.Stage("two\n"), platform::kNoError);
      platform::testing::InjectFault(host, c.operation, c.nth, platform::kWriteFault);
      std::vector<std::int64_t> numbers;
      EXPECT_NE(writer.Commit(&numbers), platform::kNoError);
      EXPECT_EQ(numbers, c.linked);
      std::set<std::string> expected;
      for (std::int64_t number : c.linked) expected.insert(std::to_string(number));
      if (!c.linked.empty()) expected.insert(".whole-articles");
      EXPECT_EQ(Listing(fresh.path()), expected);
      platform::testing::ResetAll(host);
    }
  }
}

TEST_F(SpoolTest, RemoveTemporariesTakesOnlyWhatAWriterLeft) {
  WriteBytes(dir / ".incoming-3", "partial");
  WriteBytes(dir / ".other", "kept");
  WriteBytes(dir / "5", "kept");
  spool::SpoolWriter writer(host, spool);
  EXPECT_EQ(writer.RemoveTemporaries(), 1);
  EXPECT_EQ(Listing(spool), (std::set<std::string>{".other", "5"}));
}

// A writer in another process holds the lock: it is refused, and its pid
// is named.
TEST_F(SpoolTest, TheLockIsHeldByOneProcessAndNamesItsHolder) {
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  pid_t child = ::fork();
  if (child == 0) {
    platform::Host own;
    spool::SpoolLock lock(own);
    char byte = lock.Take(spool) == spool::SpoolLock::Result::kTaken ? 'y' : 'n';
    (void)!::write(ready[1], &byte, 1);
    (void)!::read(done[0], &byte, 1);
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  spool::SpoolLock lock(host);
  EXPECT_EQ(lock.Take(spool), spool::SpoolLock::Result::kHeld);
  EXPECT_EQ(lock.Holder(), std::to_string(child));
  (void)!::write(done[1], "x", 1);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_EQ(lock.Take(spool), spool::SpoolLock::Result::kTaken);
  EXPECT_EQ(lock.Take(dir / "missing/"), spool::SpoolLock::Result::kFailed);
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);
}

TEST_F(SpoolTest, AFileChangedLatelyIsHeldBackUnlessNotedWhole) {
  const platform::FileTime start{1'000'000, 0};
  const platform::FileTime now_written{start.seconds - 1, 0};
  const platform::FileTime settled{start.seconds - spool::kSettlingSeconds, 0};
  const spool::WholeNumbers whole{10, 20};
  EXPECT_TRUE(spool::MayStillBeWritten(9, now_written, start, whole));
  EXPECT_FALSE(spool::MayStillBeWritten(10, now_written, start, whole));
  EXPECT_FALSE(spool::MayStillBeWritten(20, now_written, start, whole));
  EXPECT_TRUE(spool::MayStillBeWritten(21, now_written, start, whole));
  EXPECT_FALSE(spool::MayStillBeWritten(21, settled, start, whole));
  EXPECT_TRUE(spool::MayStillBeWritten(15, now_written, start, spool::WholeNumbers{}));
}

TEST_F(SpoolTest, ARecordThatDoesNotReadAsTwoNumbersNotesNothing) {
  for (const char* text : {"", "10\n", "10 20", "a b\n", "10 20 30\n", "-1 5\n"}) {
    SCOPED_TRACE(text);
    WriteBytes(dir / ".whole-articles", text);
    EXPECT_EQ(spool::ReadWholeNumbers(host, spool), spool::WholeNumbers{});
  }
  ASSERT_EQ(spool::WriteWholeNumbers(host, spool, {3, 9}), platform::kNoError);
  EXPECT_EQ(ReadBytes(dir / ".whole-articles"), "3 9\n");
}

}  // namespace
