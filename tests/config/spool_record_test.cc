// The spool record and what the range makes of it: articles that vanished
// from the top of the spool are no reason to read anything again, a spool
// renumbered under LASTCHECK is read from the bottom with its reason, and
// the record is replaced whole or not at all.
#include "config/spool_record.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "config/message_range.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/temp_dir.h"
#include "support/test_run.h"

namespace {

namespace fs = std::filesystem;

class SpoolRecordTest : public PlatformTest {
 public:
  void SetUp() override {
    home = dir / "home/";
    spool = dir / "spool/";
    MakeDir(home);
    MakeDir(spool);
  }

  void Article(MessageNumber number, const std::string& id) {
    WriteArticle(spool + std::to_string(number),
                 "Path: x\r\nMessage-ID: " + id + "\r\nSubject: S\r\n\r\nBody\r\n");
  }

  // A night over the spool as it is with LASTCHECK `last_check`: its range,
  // and the record it stores with the LASTCHECK that the night reached.
  struct Night {
    MessageNumber first = 0, last = 0;
    bool rescan = false, renumbered = false;
    std::string log;
  };
  Night RunNight(MessageNumber last_check) {
    TestRun test(host);
    std::string logged;
    platform::testing::CaptureErrors(host, &logged);
    test.run.HomeDir = home;
    test.settings.FaqPath = spool;
    test.settings.LastCheck = last_check;
    test.log.ShowOnConsole(3);
    std::string console;
    platform::testing::CaptureConsole(host, &console);
    SpoolRecord record = ReadSpoolRecord(host, home, "TALVORN.CFG");
    FindMessageRange(host, test.settings, test.run, test.log, record);
    Night night{test.run.FirstMessage, test.run.LastMessage, test.run.Rescan,
                test.run.Renumbered, console};
    std::optional<SpoolRecord> next =
        RecordForLastCheck(host, test.settings, test.run, record, test.run.LastMessage);
    EXPECT_TRUE(next.has_value());
    if (next) {
      EXPECT_TRUE(WriteSpoolRecord(host, home, "TALVORN.CFG", *next, test.log));
    }
    platform::testing::CaptureConsole(host, nullptr);
    platform::testing::CaptureErrors(host, nullptr);
    return night;
  }

  std::string home, spool;
};

TEST_F(SpoolRecordTest, VanishedArticlesAreNoRescanAndARenumberedSpoolIs) {
  struct Case {
    const char* name;
    std::function<void(SpoolRecordTest&)> change;  // after the night over 101..108
    MessageNumber first, last;
    bool renumbered;
    const char* logged;  // a part of the log; empty: nothing at level 1
  };
  const Case cases[] = {
      {"the newest cancelled",
       [](SpoolRecordTest& t) {
         for (const char* n : {"106", "107", "108"}) fs::remove(t.spool + n);
       },
       109, 108, false, "articles expired or were cancelled; LASTCHECK stays."},
      {"the oldest expired, new ones come",
       [](SpoolRecordTest& t) {
         for (const char* n : {"101", "102", "108"}) fs::remove(t.spool + n);
         t.Article(109, "<109@x>");
       },
       109, 109, false, ""},
      {"emptied and refilled from 1",
       [](SpoolRecordTest& t) {
         fs::remove_all(t.spool);
         MakeDir(t.spool);
         for (MessageNumber n = 1; n <= 3; ++n) t.Article(n, "<new" + std::to_string(n) + "@x>");
       },
       1, 3, true, "The spool was renumbered: article "},
      {"refilled past LASTCHECK",
       [](SpoolRecordTest& t) {
         fs::remove_all(t.spool);
         MakeDir(t.spool);
         for (MessageNumber n = 1; n <= 110; ++n) t.Article(n, "<new" + std::to_string(n) + "@x>");
       },
       1, 110, true, "its Message-ID is <new108@x>, not <108@x>"},
      {"restored from a backup: other files, the same articles",
       [](SpoolRecordTest& t) {
         for (MessageNumber n = 101; n <= 108; ++n) {
           fs::remove(t.spool + std::to_string(n));
           t.Article(n, "<" + std::to_string(n) + "@x>");
         }
         fs::remove(t.spool + "108");
       },
       109, 108, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(spool);
    fs::remove(home + "TALVORN.SPL");
    MakeDir(spool);
    for (MessageNumber n = 101; n <= 108; ++n) Article(n, "<" + std::to_string(n) + "@x>");
    Night first = RunNight(0);
    EXPECT_EQ(first.first, 101);
    EXPECT_EQ(first.last, 108);
    c.change(*this);
    Night second = RunNight(108);
    EXPECT_EQ(second.first, c.first);
    EXPECT_EQ(second.last, c.last);
    EXPECT_EQ(second.rescan, c.renumbered);
    EXPECT_EQ(second.renumbered, c.renumbered);
    if (*c.logged != '\0') {
      EXPECT_NE(second.log.find(c.logged), std::string::npos) << second.log;
    }
    EXPECT_EQ(second.log.find("log\t1\t") != std::string::npos, c.renumbered) << second.log;
    // The next night knows the spool as it is now.
    Night third = RunNight(second.last);
    EXPECT_FALSE(third.rescan) << third.log;
    EXPECT_GT(third.first, third.last);
  }
}

// Without a record, or with one of an older LASTCHECK (the sysop raised it
// by hand), nothing says the spool was renumbered: nothing is read again,
// and the sysop is told how to ask for it.
TEST_F(SpoolRecordTest, WithoutAFittingRecordNothingIsReadAgain) {
  for (MessageNumber n = 1; n <= 3; ++n) Article(n, "<" + std::to_string(n) + "@x>");
  RunNight(0);
  Night night = RunNight(500);
  EXPECT_FALSE(night.rescan);
  EXPECT_EQ(night.first, 501);
  EXPECT_EQ(night.last, 500);
  EXPECT_NE(night.log.find("log\t1\tThe spool's highest article 3 is below LASTCHECK 500, and no spool "
                           "record TALVORN.SPL tells whether it was renumbered: nothing is read "
                           "again (run with -Rescan if it was)."),
            std::string::npos)
      << night.log;
}

TEST_F(SpoolRecordTest, TheRecordReadsBackAsWritten) {
  SpoolRecord record;
  record.LastCheck = 1043;
  record.HeldBack = 1044;
  record.HeldBackRuns = 2;
  record.Articles[1040] = {true, {12, {1700000000, 123456789}, 7, 99}, "<a@b>"};
  record.Articles[1041] = {true, {13, {1700000001, 0}, 7, 100}, ""};
  record.Articles[1043] = {};
  RunLog log(host);
  ASSERT_TRUE(WriteSpoolRecord(host, home, "OTHER.CFG", record, log));
  SpoolRecord read = ReadSpoolRecord(host, home, "OTHER.CFG");
  EXPECT_TRUE(read.Loaded);
  EXPECT_EQ(read.LastCheck, 1043);
  EXPECT_EQ(read.HeldBack, 1044);
  EXPECT_EQ(read.HeldBackRuns, 2);
  ASSERT_EQ(read.Articles.size(), 3u);
  EXPECT_EQ(read.Articles[1040].Status, record.Articles[1040].Status);
  EXPECT_EQ(read.Articles[1040].MessageId, "<a@b>");
  EXPECT_TRUE(read.Articles[1041].Known);
  EXPECT_EQ(read.Articles[1041].MessageId, "");
  EXPECT_FALSE(read.Articles[1043].Known);
  EXPECT_FALSE(PathExists(home + "OTHER.SP$"));

  // Cut short or changed by hand, it is no record at all.
  std::string text = ReadBytes(home + "OTHER.SPL");
  for (std::string bad : {text.substr(0, text.size() - 3), text + "1044 x\n", std::string()}) {
    WriteBytes(home + "OTHER.SPL", bad);
    SpoolRecord spoiled = ReadSpoolRecord(host, home, "OTHER.CFG");
    EXPECT_FALSE(spoiled.Loaded) << bad;
    EXPECT_FALSE(spoiled.Foreign) << bad;
  }
}

// A fault at any call of the write leaves the old record whole, no
// temporary, and a level-1 line; a file of the record's name that is no
// record is the sysop's and is never written over.
TEST_F(SpoolRecordTest, AFailedWriteLeavesTheOldRecord) {
  SpoolRecord old_record;
  old_record.LastCheck = 5;
  RunLog log(host);
  ASSERT_TRUE(WriteSpoolRecord(host, home, "TALVORN.CFG", old_record, log));
  SpoolRecord next = old_record;
  next.LastCheck = 9;
  std::string errors;
  platform::testing::CaptureErrors(host, &errors);
  log.ShowOnConsole(0);
  std::string console;
  platform::testing::CaptureConsole(host, &console);
  for (int call = 1; call <= 8; ++call) {
    SCOPED_TRACE(call);
    platform::testing::InjectFaultAt(host, call, platform::kWriteFault);
    bool written = WriteSpoolRecord(host, home, "TALVORN.CFG", next, log);
    platform::testing::InjectFaultAt(host, 0, platform::kNoError);
    SpoolRecord read = ReadSpoolRecord(host, home, "TALVORN.CFG");
    EXPECT_TRUE(read.Loaded);
    EXPECT_TRUE(read.LastCheck == 5 || read.LastCheck == 9) << read.LastCheck;
    if (written) {
      EXPECT_EQ(read.LastCheck, 9);
    } else {
      EXPECT_NE(errors.find("Couldn't write the spool record " + home + "TALVORN.SPL: "),
                std::string::npos)
          << errors;
    }
    EXPECT_FALSE(PathExists(home + "TALVORN.SP$"));
    ASSERT_TRUE(WriteSpoolRecord(host, home, "TALVORN.CFG", old_record, log));
    errors.clear();
  }
  WriteBytes(home + "TALVORN.SPL", "my own notes\n");
  EXPECT_TRUE(ReadSpoolRecord(host, home, "TALVORN.CFG").Foreign);
  EXPECT_FALSE(
      WriteSpoolRecord(host, home, "TALVORN.CFG", ReadSpoolRecord(host, home, "TALVORN.CFG"), log));
  EXPECT_EQ(ReadBytes(home + "TALVORN.SPL"), "my own notes\n");
}

}  // namespace
