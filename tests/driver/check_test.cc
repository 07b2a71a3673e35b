// -Check where the host refuses what root is always given: an article
// that cannot be opened, made with the platform's fault hook.
#include "driver/check.h"

#include <cstdio>
#include <string>

#include "platform/testing.h"
#include "run/run_state.h"
#include "support/temp_dir.h"
#include "support/test_run.h"

namespace {

using platform::testing::Operation;

std::string* child_console = nullptr;
void ShowConsole() { std::fputs(child_console->c_str(), stderr); }

class CheckTest : public PlatformTest {
 protected:
  void SetUp() override {
    home = dir / "home/";
    MakeDir(home);
    MakeDir(dir / "spool");
    WriteArticle(dir / "spool/1", "Subject: x\r\nArchive-name: pets/dogs\r\n\r\nbody\r\n");
    WriteBytes(home + "TALVORN.CFG",
               "FAQPATH = \"" + dir.path() + "spool\";\r\nTMPPATH = \"" + dir.path() +
                   "work\";\r\nOUTPATH = \"" + dir.path() + "out\";\r\n");
    WriteBytes(home + "EXTRACT.LST", "PETS pets/ x\r\n");
    context.run.HomeDir = home;
  }

  std::string home;

 private:
  TestRun test_run_{host};  // before `context`, which refers to it

 protected:
  RunContext& context = test_run_.context;
};

using CheckDeathTest = CheckTest;

TEST_F(CheckDeathTest, AnArticleThatCannotBeReadIsAnError) {
  EXPECT_EXIT(
      {
        static std::string console;
        child_console = &console;
        platform::testing::CaptureConsole(host, &console);
        platform::InstallExitProcedure(host, ShowConsole);
        // The configuration opens; the article does not.
        platform::testing::InjectFault(host, Operation::kOpen, 3, platform::kAccessDenied);
        RunCheck(context);
      },
      ::testing::ExitedWithCode(2),
      "TALVORN\\.CFG:1: error: 1 article\\(s\\) in FAQPATH cannot be read by this user, "
      "the first .*spool/1: ");
  EXPECT_FALSE(PathExists(dir / "work"));
}

}  // namespace
