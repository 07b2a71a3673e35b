// The message loop's hold on LASTCHECK: a message that could not be filed
// or listed keeps ::Run.LastMessage (the value written back) below it.
#include "driver/message_loop.h"

#include <filesystem>
#include <string>

#include "intake/intake_fixture.h"

namespace {

class MessageLoopTest : public IntakeTest {
 protected:
  void SetUp() override {
    IntakeTest::SetUp();
    platform::testing::CaptureConsole(&console);
    WriteExtractList("NEWS news/ News\r\n");
    MakeDir(dir / "spool");
    Settings.FaqPath = dir / "spool/";
    Settings.Unknown = "UNKNOWN.LST";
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
  };
  const Case cases[] = {
      {"all filed", false, false, false, 5},
      {"FAQ not written", true, false, false, 2},
      {"name not listed", false, true, false, 3},
      {"both", true, true, false, 2},
      {"not on disk", false, false, true, 0},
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
    Settings.Unknown = c.unknown_fails ? "file/UNKNOWN.LST" : "UNKNOWN.LST";
    if (c.sync_fails) {
      platform::testing::InjectFault(platform::testing::Operation::kSync, 1,
                                     platform::kWriteFault);
    }
    ::Run.FirstMessage = 1;
    ::Run.LastMessage = 5;
    RunMessageLoop();
    EXPECT_EQ(::Run.LastMessage, c.last);
    // The messages after the one that failed are filed all the same.
    EXPECT_EQ(ReadBytes(dir / "tmp/NEWS/PART5.FAQ"), "Body\r\n");
  }
  EXPECT_EQ(::Run.HandledCount, 5 * 4);
}

}  // namespace
