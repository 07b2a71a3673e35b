// The message loop's hold on LASTCHECK: a message that could not be read,
// filed or listed keeps run.LastMessage (the value written back) below it,
// and nothing after it is filed, so that the next run files each once.
#include "driver/message_loop.h"

#include <filesystem>
#include <string>
#include <vector>

#include "config/message_range.h"
#include "intake/intake_fixture.h"
#include "platform/host.h"
#include "platform/host_calls.h"
#include "support/test_run.h"

namespace {

class MessageLoopTest : public IntakeTest {
 protected:
  RunSettings& settings = context.settings;
  RunState& run = context.run;

  void SetUp() override {
    IntakeTest::SetUp();
    platform::testing::CaptureConsole(host, &console);
    WriteExtractList("NEWS news/ News\r\n");
    MakeDir(dir / "spool");
    settings.FaqPath = dir / "spool/";
    settings.Unknown = "UNKNOWN.LST";
    Message(1, "news/part1");
    WriteArticle(dir / "spool/2", "Subject: no FAQ\n\nchat\n");
    Message(3, "news/part3");
    Message(4, "rec/unknown");
    Message(5, "news/part5");
  }
  void Message(int number, const std::string& archive_name) {
    WriteArticle(dir / ("spool/" + std::to_string(number)),
               "Subject: S" + std::to_string(number) + "\nArchive-name: " + archive_name +
                   "\n\nBody\n");
  }
  std::string console;
};

TEST_F(MessageLoopTest, LastCheckStaysBelowTheFirstMessageNotFiled) {
  struct Case {
    const char* name;
    bool faq_fails;      // message 3's FAQ file cannot be made
    bool unknown_fails;  // message 4's name cannot be listed
    bool sync_fails;
    MessageNumber last;
    int handled;  // FAQ postings met
  };
  const Case cases[] = {
      {"all filed", false, false, false, 5, 4},
      {"FAQ not written", true, false, false, 2, 2},
      {"name not listed", false, true, false, 3, 3},
      {"both", true, true, false, 2, 2},
      {"not on disk", false, false, true, 0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir / "tmp/NEWS");
    MakeDir(dir / "tmp/NEWS");
    // A name that is a link into nowhere cannot be made.
    if (c.faq_fails) {
      std::filesystem::create_symlink(dir / "missing/PART3.FAQ", dir / "tmp/NEWS/PART3.FAQ");
    }
    WriteBytes(dir / "file", "");
    settings.Unknown = c.unknown_fails ? "file/UNKNOWN.LST" : "UNKNOWN.LST";
    if (c.sync_fails) {
      platform::testing::InjectFault(host, platform::testing::Operation::kSync, 1,
                                     platform::kWriteFault);
    }
    run = RunState{};
    run.HomeDir = dir.path();
    run.FirstMessage = 1;
    run.LastMessage = 5;
    EXPECT_FALSE(RunMessageLoop(context, filing, read_buffer));
    EXPECT_EQ(run.LastMessage, c.last);
    EXPECT_EQ(run.HandledCount, c.handled);
    EXPECT_EQ(run.HoldsBack, c.last < 5);
    EXPECT_EQ(run.Incomplete, c.last < 5);
    // A FAQ that could not be filed is no fault of the article's: it is
    // not counted towards giving it up.
    EXPECT_EQ(run.HeldBack.Runs, 0);
    // The messages after the one that failed wait for the next run; a
    // failure to put them on disk comes after all were filed.
    EXPECT_EQ(PathExists(dir / "tmp/NEWS/PART5.FAQ"), c.last == 5 || c.sync_fails);
  }
}

// The lists filing keeps open are closed when the loop ends; a close that
// reports data that did not get out is a sync that failed: every message
// is read again next run.
TEST_F(MessageLoopTest, AListThatDoesNotCloseWholeIsReadAgain) {
  for (const char* list : {"", "/NEWS/CONTENTS.$$$", "/NEWS/DESCRIPT.ION", "/NEWS.NAM"}) {
    SCOPED_TRACE(list);
    settings.Make4Dos = true;
    std::filesystem::remove_all(dir / "tmp");
    std::filesystem::remove(dir / "UNKNOWN.LST");
    MakeDir(dir / "tmp");
    run = RunState{};
    run.HomeDir = dir.path();
    run.FirstMessage = 1;
    run.LastMessage = 5;
    int first = platform::testing::FaultableCalls(host);
    filing = FilingMemory{};
    EXPECT_FALSE(RunMessageLoop(context, filing, read_buffer));
    EXPECT_EQ(run.LastMessage, 5);
    if (*list == '\0') continue;
    // The same run again, that list's close failing.
    int close = 0;
    std::vector<platform::testing::CallSeen> calls = platform::testing::CallsSince(host, first);
    for (std::size_t n = 0; n < calls.size(); ++n) {
      if (calls[n].operation == platform::testing::Operation::kClose &&
          calls[n].path == dir / "tmp" + list) {
        close = static_cast<int>(n) + 1;
      }
    }
    ASSERT_GT(close, 0);
    std::filesystem::remove_all(dir / "tmp");
    std::filesystem::remove(dir / "UNKNOWN.LST");
    MakeDir(dir / "tmp");
    run = RunState{};
    run.HomeDir = dir.path();
    run.FirstMessage = 1;
    run.LastMessage = 5;
    filing = FilingMemory{};
    platform::testing::InjectFaultAt(host, close, platform::kWriteFault);
    EXPECT_FALSE(RunMessageLoop(context, filing, read_buffer));
    // Every message was filed; only the close failed.
    EXPECT_TRUE(PathExists(dir / "tmp/NEWS/PART5.FAQ"));
    EXPECT_EQ(run.LastMessage, 0);
    EXPECT_TRUE(run.Incomplete);
    EXPECT_NE(LogMessages().find("Couldn't write the filed FAQs to disk; they are read again"),
              std::string::npos);
  }
}

// Left to the end of the run, the loop's sync is not made: the file
// systems it wrote are handed on, the work directories' and the unknown
// list's.
TEST_F(MessageLoopTest, ASyncLeftToTheEndIsHandedOn) {
  int syncs = 0;
  host.calls().syncfs = [&syncs](int) {
    ++syncs;
    return 0;
  };
  run = RunState{};
  run.HomeDir = dir.path();
  run.FirstMessage = 1;
  run.LastMessage = 5;
  std::vector<std::string> sync_later;
  EXPECT_FALSE(RunMessageLoop(context, filing, read_buffer, &sync_later));
  host.calls().syncfs = platform::RealHostCalls().syncfs;
  EXPECT_EQ(syncs, 0);
  EXPECT_EQ(sync_later, (std::vector<std::string>{settings.TmpPath.str(), dir.path()}));
  EXPECT_EQ(run.LastMessage, 5);
  EXPECT_FALSE(run.HoldsBack);
  EXPECT_TRUE(PathExists(dir / "tmp/NEWS/PART5.FAQ"));
}

// A message that is there but cannot be read (here a directory in its
// place, or a read that fails) is logged with the host's reason and read
// again next run, the later ones with it; the runs that held it back are
// counted, and after kHeldBackRuns of them it is passed over.
TEST_F(MessageLoopTest, AMessageThatCannotBeReadIsHeldBackWithItsReason) {
  struct Case {
    const char* name;
    MessageNumber unreadable;
    const char* reason;
    HeldBackArticle before;
    bool given_up;
  } cases[] = {
      {"a directory in its place", 3, "Is a directory", {}, false},
      {"a read that fails", 1, "DOS error 30", {}, false},
      {"held back before", 3, "Is a directory", {3, kHeldBackRuns - 1}, false},
      {"another held back before", 3, "Is a directory", {2, kHeldBackRuns}, false},
      {"held back long enough", 3, "Is a directory", {3, kHeldBackRuns}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    context.log.CloseRunLog();
    std::filesystem::remove(dir / "TEST.LOG");
    context.log.OpenRunLog(dir / "TEST.LOG", 6, "test");
    run = RunState{};
    run.HomeDir = dir.path();
    run.HeldBackBefore = c.before;
    std::filesystem::remove_all(dir / "tmp/NEWS");
    std::filesystem::remove_all(dir / "spool/3");
    Message(3, "news/part3");
    std::string path = dir / ("spool/" + std::to_string(c.unreadable));
    if (c.unreadable == 3) {
      std::filesystem::remove(path);
      MakeDir(path);
    } else {
      platform::testing::InjectFault(host, platform::testing::Operation::kRead, 1,
                                     platform::kReadFault);
    }
    run.FirstMessage = 1;
    run.LastMessage = 5;
    EXPECT_FALSE(RunMessageLoop(context, filing, read_buffer));
    if (c.given_up) {
      EXPECT_EQ(run.LastMessage, 5);
      EXPECT_FALSE(run.HoldsBack);
      EXPECT_FALSE(run.Incomplete);
      EXPECT_NE(LogMessages().find("! Giving up " + path +
                                   ": it could not be read by 3 runs in a "
                                   "row (Is a directory); it is passed over for good.\n"),
                std::string::npos)
          << LogMessages();
      EXPECT_EQ(ReadBytes(dir / "tmp/NEWS/PART5.FAQ"), "Body\r\n");
      continue;
    }
    EXPECT_EQ(run.LastMessage, c.unreadable - 1);
    EXPECT_TRUE(run.Incomplete);
    EXPECT_TRUE(run.HoldsBack);
    EXPECT_EQ(run.HeldBack.Number, c.unreadable);
    EXPECT_EQ(run.HeldBack.Runs, c.before.Number == c.unreadable ? c.before.Runs + 1 : 1);
    EXPECT_NE(LogMessages().find("! Couldn't read " + path + ": " + c.reason +
                                 "; it and every later message are read again next run.\n"),
              std::string::npos)
        << LogMessages();
    EXPECT_FALSE(PathExists(dir / "tmp/NEWS/PART5.FAQ"));
  }
}

// Filing that ends the run stops the loop at that message: nothing later
// is read, filed or listed, and the end is handed up as it came.
TEST_F(MessageLoopTest, AnEndOfTheRunStopsTheLoopAtItsMessage) {
  WriteBytes(dir / "tmp/NEWS", "a file where the work directory goes");
  run.FirstMessage = 1;
  run.LastMessage = 5;
  EXPECT_EQ(RunMessageLoop(context, filing, read_buffer), RunEnd{6});
  EXPECT_EQ(run.HandledCount, 0);
  EXPECT_EQ(run.LastMessage, 5);
  EXPECT_FALSE(PathExists(dir / "UNKNOWN.LST"));  // message 4 was never reached
  EXPECT_EQ(LogMessages(), "@ Couldn't create TmpDir " + dir / "tmp/NEWS: File exists\n");
  EXPECT_EQ(console, "1/5\r");
}

// An article that changed within the settling time may still be being
// written: it and every later one wait for the next run. One that is still
// changing after kHeldBackRuns runs held it back is filed as it stands.
TEST_F(MessageLoopTest, AnArticleStillBeingWrittenHoldsBackItAndTheLaterOnes) {
  WriteBytes(dir / "spool/3", "Subject: S3\nArchive-name: news/part3\n\nBo");  // just now
  run.FirstMessage = 1;
  run.LastMessage = 5;
  EXPECT_FALSE(RunMessageLoop(context, filing, read_buffer));
  EXPECT_EQ(run.LastMessage, 2);
  EXPECT_TRUE(run.Incomplete);
  EXPECT_TRUE(run.HoldsBack);
  EXPECT_EQ(run.HeldBack.Number, 3);
  EXPECT_EQ(run.HeldBack.Runs, 1);
  EXPECT_EQ(ReadBytes(dir / "tmp/NEWS/PART1.FAQ"), "Body\r\n");
  EXPECT_FALSE(PathExists(dir / "tmp/NEWS/PART3.FAQ"));
  EXPECT_FALSE(PathExists(dir / "tmp/NEWS/PART5.FAQ"));
  EXPECT_FALSE(PathExists(dir / "UNKNOWN.LST"));
  EXPECT_NE(LogMessages().find("! Holding back " + dir / "spool/3" + " and every later message"),
            std::string::npos)
      << LogMessages();

  run = RunState{};
  run.HomeDir = dir.path();
  run.HeldBackBefore = {3, kHeldBackRuns};
  run.FirstMessage = 3;
  run.LastMessage = 5;
  EXPECT_FALSE(RunMessageLoop(context, filing, read_buffer));
  EXPECT_EQ(run.LastMessage, 5);
  EXPECT_FALSE(run.HoldsBack);
  EXPECT_EQ(ReadBytes(dir / "tmp/NEWS/PART3.FAQ"), "Bo\r\n");
  EXPECT_EQ(ReadBytes(dir / "tmp/NEWS/PART5.FAQ"), "Body\r\n");
  EXPECT_NE(LogMessages().find("! Giving up waiting for " + dir / "spool/3" +
                               ": it was still changing on 3 runs in a row; it is filed as it "
                               "stands.\n"),
            std::string::npos)
      << LogMessages();
}

// The walk hands on each number of the range with its file; a sparse range
// only its listed numbers, and a visit that gives false ends the walk.
TEST_F(MessageLoopTest, TheWalkVisitsTheRangeOrItsListedNumbers) {
  struct Case {
    const char* name;
    bool sparse;
    std::vector<MessageNumber> listed;
    MessageNumber stop_at;  // the visit of this number gives false
    std::vector<MessageNumber> visited;
    std::vector<bool> faq;
  } cases[] = {
      {"every number", false, {}, 0, {2, 3, 4, 5}, {false, true, true, true}},
      {"the listed ones", true, {1, 3, 5, 9}, 0, {3, 5}, {true, true}},
      {"up to a stop", false, {}, 3, {2, 3}, {false, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestRun test(host);
    test.run.FirstMessage = 2;
    test.run.LastMessage = 5;
    test.run.SparseRange = c.sparse;
    test.run.ListedMessages = c.listed;
    test.settings.FaqPath = dir / "spool/";
    std::vector<MessageNumber> visited;
    std::vector<bool> faq;
    WalkMessageRange(test.context, read_buffer,
                     [&](MessageNumber number, bool is_faq, const MessageFileState&) {
                       EXPECT_EQ(test.message.Path, dir / ("spool/" + std::to_string(number)));
                       visited.push_back(number);
                       faq.push_back(is_faq);
                       return number != c.stop_at;
                     });
    EXPECT_EQ(visited, c.visited);
    EXPECT_EQ(faq, c.faq);
  }
}

// A dense range is walked without trying the numbers its listing did not
// show; a directory under a number's name is met, as it may be unreadable
// only for now.
TEST_F(MessageLoopTest, TheWalkOfADenseRangeTriesOnlyTheListedNumbers) {
  Message(8, "news/part8");
  MakeDir(dir / "spool/7");
  TestRun test(host);
  test.settings.FaqPath = dir / "spool/";
  FindMessageRange(host, test.settings, test.run, test.log);
  ASSERT_FALSE(test.run.SparseRange);
  int first = platform::testing::FaultableCalls(host);
  std::vector<MessageNumber> visited;
  std::vector<bool> unreadable;
  WalkMessageRange(test.context, read_buffer,
                   [&](MessageNumber number, bool, const MessageFileState& state) {
                     visited.push_back(number);
                     unreadable.push_back(state.Unreadable);
                     return true;
                   });
  EXPECT_EQ(visited, (std::vector<MessageNumber>{1, 2, 3, 4, 5, 7, 8}));
  EXPECT_EQ(unreadable, (std::vector<bool>{false, false, false, false, false, true, false}));
  for (const platform::testing::CallSeen& call : platform::testing::CallsSince(host, first)) {
    EXPECT_EQ(call.path.find("spool/6"), std::string::npos) << call.path;
  }
}

TEST(StillBeingWrittenTest, ChangedWithinTheSettlingTimeOrAfterTheStart) {
  const platform::FileTime start{1'000'000, 500};
  struct Case {
    std::int64_t seconds_before;
    std::int32_t nanoseconds;
    bool opened;
    bool still;
  } cases[] = {
      {kSettlingSeconds + 1, 500, true, false}, {kSettlingSeconds, 500, true, false},
      {kSettlingSeconds, 501, true, true},      {kSettlingSeconds - 1, 0, true, true},
      {0, 500, true, true},                     {-3600, 0, true, true},  // a clock ahead
      {0, 500, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds_before);
    MessageFileState state;
    state.Opened = c.opened;
    state.Changed = {start.seconds - c.seconds_before, c.nanoseconds};
    EXPECT_EQ(StillBeingWritten(state, start), c.still);
  }
}

}  // namespace
