// The hand-over from a fetch to the night: articles that the spool's
// writer put down whole are filed at once, however new; any other new
// article is still held back, with every later one.
#include <string>

#include "driver/message_loop.h"
#include "intake/intake_fixture.h"
#include "spool/hold_back.h"

namespace {

class WholeArticlesTest : public IntakeTest {
 protected:
  void SetUp() override {
    IntakeTest::SetUp();
    platform::testing::CaptureConsole(host, &console);
    WriteExtractList("NEWS news/ News\r\n");
    MakeDir(dir / "spool");
    context.settings.FaqPath = dir / "spool/";
    context.settings.Unknown = "UNKNOWN.LST";
    // Written just now, as a fetch that ended a moment ago leaves them.
    for (int number = 1; number <= 3; ++number) {
      WriteBytes(dir / ("spool/" + std::to_string(number)),
                 "Subject: S\nArchive-name: news/part" + std::to_string(number) + "\n\nBody\n");
    }
    context.run.FirstMessage = 1;
    context.run.LastMessage = 3;
  }
  std::string console;
};

TEST_F(WholeArticlesTest, NumbersNotedWholeAreFiledAtOnce) {
  ASSERT_EQ(spool::WriteWholeNumbers(host, dir / "spool/", {1, 3}), platform::kNoError);
  EXPECT_FALSE(RunMessageLoop(context, filing, read_buffer));
  EXPECT_EQ(context.run.LastMessage, 3);
  EXPECT_FALSE(context.run.Incomplete);
  EXPECT_EQ(ReadBytes(dir / "tmp/NEWS/PART3.FAQ"), "Body\r\n");
  EXPECT_EQ(LogMessages().find("Holding back"), std::string::npos) << LogMessages();
}

TEST_F(WholeArticlesTest, ANewNumberOutsideTheRecordIsHeldBackWithTheLaterOnes) {
  ASSERT_EQ(spool::WriteWholeNumbers(host, dir / "spool/", {1, 1}), platform::kNoError);
  EXPECT_FALSE(RunMessageLoop(context, filing, read_buffer));
  EXPECT_EQ(context.run.LastMessage, 1);
  EXPECT_TRUE(context.run.Incomplete);
  EXPECT_EQ(ReadBytes(dir / "tmp/NEWS/PART1.FAQ"), "Body\r\n");
  EXPECT_FALSE(PathExists(dir / "tmp/NEWS/PART2.FAQ"));
  EXPECT_NE(LogMessages().find("Holding back " + dir / "spool/2"), std::string::npos)
      << LogMessages();
}

}  // namespace
