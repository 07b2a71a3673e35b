// The run log: header of a new file, dated opening lines, level filtering
// and wrapping at 80 columns; files compared byte for byte.
#include "runlog/run_log.h"

#include "platform/testing.h"
#include "support/temp_dir.h"

namespace {

class RunLogTest : public PlatformTest {
 protected:
  void SetUp() override {
    SetTimeOfDay(host, 7, 5, 9);  // on Sun, 05 Jun 1994
  }

  // The lines LogLine wrote after the opening lines of an existing file.
  std::string Logged(int log_level, int line_level, const std::string& text) {
    WriteBytes(dir / "T.LOG", "");
    RunLog log(host);
    log.OpenRunLog(dir / "T.LOG", static_cast<std::uint8_t>(log_level), "Title");
    log.LogLine(line_level, text);
    log.CloseRunLog();
    std::string all = ReadBytes(dir / "T.LOG");
    return all.substr(all.find("\r\n") + 2);
  }
};

TEST_F(RunLogTest, NewFileStartsWithItsHeaderLines) {
  RunLog log(host);
  log.OpenRunLog(dir / "TALVORN.LOG", 3, "Talvorn 1.0");
  ASSERT_TRUE(log.IsOpen());
  log.LogLine(3, "Checked 0 files.");
  log.WriteSeparatorLine();
  log.WriteEmptyLine();
  log.CloseRunLog();
  std::string separator = "= " + std::string(78, '=');
  EXPECT_EQ(ReadBytes(dir / "TALVORN.LOG"),
            "\xFE LogFile for: Talvorn 1.0\r\n" + separator + "\r\n\r\n"
            "= 07:05:09 LogDate: Sun, 05 Jun 1994\r\n"
            "> 07:05:09 Checked 0 files.\r\n" + separator + "\r\n\r\n");
}

TEST_F(RunLogTest, ExistingFileGetsADateLineAfterItsEofMarkIsRemoved) {
  WriteBytes(dir / "OLD.LOG", "old run\r\n\x1A");
  RunLog log(host);
  log.OpenRunLog(dir / "old.log", 1, "ignored");
  log.CloseRunLog();
  EXPECT_EQ(ReadBytes(dir / "OLD.LOG"), "old run\r\n= 07:05:09 LogDate: Sun, 05 Jun 1994\r\n");
}

TEST_F(RunLogTest, LinesAboveTheLevelAreNotWritten) {
  EXPECT_EQ(Logged(2, 3, "info"), "");
  EXPECT_EQ(Logged(2, 2, "faq"), "| 07:05:09 faq\r\n");
  EXPECT_EQ(Logged(0, 0, "fatal"), "@ 07:05:09 fatal\r\n");
  EXPECT_EQ(Logged(0, 1, "warning"), "");
  EXPECT_EQ(Logged(6, 1, "warning"), "! 07:05:09 warning\r\n");
  EXPECT_EQ(Logged(6, 3, ""), "");
}

TEST_F(RunLogTest, LongTextsWrapAt80Columns) {
  const std::string prefix = "> 07:05:09 ";
  const std::string indent(11, ' ');
  std::string text69(69, 'a');
  EXPECT_EQ(Logged(3, 3, text69), prefix + text69 + "\r\n");

  std::string text70 = std::string(68, 'a') + " " + "b";
  EXPECT_EQ(Logged(3, 3, text70), prefix + std::string(68, 'a') + " \r\n" + indent + "b\r\n");

  // A word wider than a line is broken at the 69th column and goes on.
  std::string text100(100, 'c');
  EXPECT_EQ(Logged(3, 3, text100),
            prefix + std::string(69, 'c') + "\r\n" + indent + std::string(31, 'c') + "\r\n");

  std::string word75 = std::string(75, 'd') + " e";
  EXPECT_EQ(Logged(3, 3, word75),
            prefix + std::string(69, 'd') + "\r\n" + indent + "dddddd e\r\n");

  std::string words = "one two three four five six seven eight nine ten eleven twelve "
                      "thirteen fourteen fifteen sixteen seventeen eighteen nineteen";
  EXPECT_EQ(Logged(3, 3, words),
            prefix + "one two three four five six seven eight nine ten eleven twelve \r\n" +
                indent + "thirteen fourteen fifteen sixteen seventeen eighteen nineteen\r\n");
}

// A long reason after a long path is in the log whole, not only on
// standard error: every line is at most 80 columns, the later ones
// indented, and together they give the entry back.
TEST_F(RunLogTest, ALongEntryIsKeptWholeOverAsManyLinesAsItNeeds) {
  std::string path = "/srv/bbs/" + std::string(300, 'p') + "/NEWS/PART1.FAQ";
  std::string text = "Couldn't write " + path + " from /var/spool/news/1044: " +
                     "No space left on device; it is read again next run.";
  std::string logged = Logged(3, 1, text);
  ASSERT_TRUE(logged.starts_with("! 07:05:09 Couldn't write \r\n")) << logged;
  std::string joined;
  int lines = 0;
  for (std::size_t at = 0; at < logged.size();) {
    std::size_t end = logged.find("\r\n", at);
    ASSERT_NE(end, std::string::npos);
    std::string line = logged.substr(at, end - at);
    EXPECT_LE(line.size(), 80u) << line;
    if (lines++ > 0) {
      ASSERT_TRUE(line.starts_with(std::string(11, ' '))) << line;
      EXPECT_NE(line[11], ' ') << line;
    }
    joined += line.substr(11);
    at = end + 2;
  }
  EXPECT_EQ(joined, text);
  EXPECT_GE(lines, 7);
}

TEST_F(RunLogTest, DayAndMonthNames) {
  const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  for (int day = 0; day < 7; ++day) {
    platform::DateTime time;
    time.year = 2026;
    time.month = 12;
    time.day = 20 + day;
    time.day_of_week = day;
    platform::testing::SetClock(host, time);
    EXPECT_EQ(DateText(host), std::string(days[day]) + ", " + std::to_string(20 + day) + " Dec 2026");
  }
  platform::DateTime early;
  early.month = 1;
  early.day = 2;
  early.year = 1994;
  early.day_of_week = 0;
  platform::testing::SetClock(host, early);
  EXPECT_EQ(DateText(host), "Sun, 02 Jan 1994");
  EXPECT_EQ(TwoDigits(7), "07");
  EXPECT_EQ(TwoDigits(1994), "1994");
}

TEST_F(RunLogTest, UnusableLogStaysClosedAndAFailedWriteClosesIt) {
  RunLog log(host);
  log.OpenRunLog(dir.path(), 3, "x");  // an empty LOGFILE names the home directory
  EXPECT_FALSE(log.IsOpen());
  log.LogLine(0, "nowhere");

  log.OpenRunLog(dir / "W.LOG", 3, "x");
  ASSERT_TRUE(log.IsOpen());
  platform::testing::InjectFault(host, platform::testing::Operation::kWrite, 1,
                                 platform::kWriteFault);
  log.LogLine(3, "lost");
  EXPECT_FALSE(log.IsOpen());
  log.LogLine(3, "also lost");
  EXPECT_EQ(ReadBytes(dir / "W.LOG").find("lost"), std::string::npos);
}

class HeaderRunLog : public RunLog {
 public:
  using RunLog::RunLog;

 protected:
  void WriteLogHeader() override { WriteRawLine("custom " + Title()); }
};

TEST_F(RunLogTest, DerivedLogWritesItsOwnHeader) {
  HeaderRunLog log(host);
  log.OpenRunLog(dir / "H.LOG", 0, "head");
  log.CloseRunLog();
  EXPECT_EQ(ReadBytes(dir / "H.LOG").substr(0, 13), "custom head\r\n");
}

}  // namespace
