// The configuration write-back under every fault and every crash: at each
// platform call in turn a failure is injected, a writing call is torn, or
// the process is ended as kill -9 would end it. Afterwards a complete configuration file is there
// (the old one or the new one, never missing or partial), so LASTCHECK is
// never past what a run handled, and the next write-back succeeds.
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "config/save_settings.h"
#include "config_fixture.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::Operation;

const char kOldConfig[] =
    "# the sysop's\r\nFAQPATH = \"spool\";\r\nLASTCHECK = 7;\r\nTICKPW = \"se;cret\";\r\n";

class SaveSettingsCrashTest : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    run.LastMessage = 40000;
    new_text_ = RewrittenText(kOldConfig, 40000);
  }

  void Prepare() {
    platform::testing::ResetAll(host);
    for (const auto& entry : fs::directory_iterator(home)) fs::remove(entry.path());
    WriteConfig(kOldConfig);
    WriteBytes(home + "TALVORN.BAK", "older backup");
  }

  // The configuration is whole, and a write-back without faults mends
  // whatever the interrupted one left.
  void CheckAndRunAgain(const std::string& trace) {
    SCOPED_TRACE(trace);
    platform::testing::ResetAll(host);
    std::string cfg = ReadBytes(home + "TALVORN.CFG");
    EXPECT_TRUE(cfg == kOldConfig || cfg == new_text_) << cfg;
    EXPECT_TRUE(Save());
    EXPECT_EQ(ReadBytes(home + "TALVORN.CFG"), new_text_);
    EXPECT_EQ(ReadBytes(home + "TALVORN.BAK"), cfg);
    // Nothing the interrupted write-back left stays behind.
    for (const auto& entry : fs::directory_iterator(home)) {
      std::string name = entry.path().filename().string();
      EXPECT_TRUE(name == "TALVORN.CFG" || name == "TALVORN.BAK") << name;
    }
  }

  // Runs SaveSettings in a child that the crash hook ends at call `nth`;
  // false when the write-back ended before that call.
  bool CrashedAt(int nth) {
    pid_t child = ::fork();
    if (child == 0) {
      platform::testing::InjectCrash(host, nth);
      Save();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    return WEXITSTATUS(status) == platform::testing::kCrashExitCode;
  }

  std::string new_text_;
};

TEST_F(SaveSettingsCrashTest, EveryFaultLeavesACompleteConfiguration) {
  Prepare();
  Save();
  int calls = platform::testing::FaultableCalls(host);
  ASSERT_GT(calls, 5);
  for (Operation operation : {Operation::kOpen, Operation::kCreate, Operation::kRead,
                              Operation::kWrite, Operation::kClose, Operation::kDelete,
                              Operation::kRename}) {
    for (int nth = 1; nth <= calls; ++nth) {
      for (bool persistent : {false, true}) {
        Prepare();
        platform::testing::InjectFault(host, operation, nth, platform::kWriteFault, persistent);
        Save();
        CheckAndRunAgain(std::to_string(static_cast<int>(operation)) + " #" +
                         std::to_string(nth) + (persistent ? " on" : " once"));
      }
    }
  }
}

// Each writing call torn in turn: half of a write on disk and an error, a
// rename done and reported as failed.
TEST_F(SaveSettingsCrashTest, ATornWriteOrRenameLeavesACompleteConfiguration) {
  Prepare();
  int before = platform::testing::FaultableCalls(host);
  Save();
  std::vector<int> tearable = platform::testing::TearableCallsSince(host, before);
  ASSERT_GT(tearable.size(), 2u);
  for (int nth : tearable) {
    Prepare();
    platform::testing::InjectTornAt(host, nth);
    Save();
    CheckAndRunAgain("torn call " + std::to_string(nth));
  }
}

TEST_F(SaveSettingsCrashTest, ACrashAtAnyCallLeavesACompleteConfiguration) {
  int nth = 1;
  for (;; ++nth) {
    Prepare();
    if (!CrashedAt(nth)) break;
    CheckAndRunAgain("crash at call " + std::to_string(nth));
  }
  EXPECT_GT(nth, 5);  // the loop went through the whole write-back
  EXPECT_EQ(ReadBytes(home + "TALVORN.CFG"), new_text_);
}

}  // namespace
