// A whole run whose spool cannot be listed: the reason in the log and on
// stderr, an exit code that says the night was not done, no message read,
// and LASTCHECK written back as it was, never lowered to what a broken
// listing saw.
#include <filesystem>
#include <string>

#include "driver/driver.h"
#include "platform/testing.h"
#include "support/temp_dir.h"

namespace {

class UnlistedSpoolTest : public PlatformTest {
 protected:
  void SetUp() override {
    MakeDir(dir / "spool");
    WriteBytes(dir / "EXTRACT.LST", "NEWS news/ News\r\n");
    WriteBytes(dir / "TALVORN.CFG",
               "FAQPATH = \"" + dir / "spool" + "\"; TMPPATH = \"" + dir / "tmp" +
                   "\"; OUTPATH = \"" + dir / "out" +
                   "\"; LOGFILE = \"TALVORN.LOG\"; LOGLEVEL = 3; LASTCHECK = 7;");
    for (int number : {5, 8, 9}) {
      WriteArticle(dir / ("spool/" + std::to_string(number)),
                   "Subject: S\nArchive-name: news/part" + std::to_string(number) + "\n\nBody\n");
    }
    GTEST_FLAG_SET(death_test_style, "fast");
  }
};

TEST_F(UnlistedSpoolTest, TheRunSaysSoReadsNothingAndKeepsLastCheck) {
  for (bool broken_off : {false, true}) {
    SCOPED_TRACE(broken_off ? "the listing breaks off" : "the listing does not start");
    EXPECT_EXIT(
        {
          std::string console;
          platform::testing::CaptureConsole(host, &console);
          platform::testing::SetEnvironment(host, {"TALVORN=" + dir.path()});
          platform::testing::SetCommandLine(host, {"-NoClean"}, "/usr/bin/talvorn");
          // The spool's listing is the run's first: First, then Next.
          platform::testing::InjectFault(host, platform::testing::Operation::kList,
                                         broken_off ? 2 : 1, platform::kReadFault);
          RunTalvorn(host);
        },
        ::testing::ExitedWithCode(kExitIncomplete),
        "Couldn't list FAQPATH " + dir / "spool/" +
            ": DOS error 30; no message is read this run\\.\n");
    std::string config = ReadBytes(dir / "TALVORN.CFG");
    EXPECT_NE(config.find("LASTCHECK = 7;"), std::string::npos) << config;
    EXPECT_FALSE(PathExists(dir / "tmp/NEWS"));
    std::string log = ReadBytes(dir / "TALVORN.LOG");
    EXPECT_NE(log.find("Couldn't list FAQPATH"), std::string::npos) << log;
    EXPECT_EQ(log.find("No new msgfiles found."), std::string::npos) << log;
  }
}

}  // namespace
