// The configuration write-back under every fault and every crash: at each
// platform call in turn a failure is injected, a writing call is torn, or
// the process is ended as kill -9 would end it. Afterwards a complete configuration file is there
// (the old one or the new one, never missing or partial), so LASTCHECK is
// never past what a run handled, and the next write-back succeeds.
#include <filesystem>
#include <string>
#include <vector>

#include "config/save_settings.h"
#include "config_fixture.h"
#include "support/fault_loop.h"

namespace {

namespace fs = std::filesystem;
using fault_loop::Fault;
using fault_loop::Kind;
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
    fault_loop::SkipDiskFlush(host);
    for (const auto& entry : fs::directory_iterator(home)) fs::remove(entry.path());
    WriteConfig(kOldConfig);
    WriteBytes(home + "TALVORN.BAK", "older backup");
  }

  // The configuration is whole, and a write-back without faults mends
  // whatever the interrupted one left.
  void CheckAndRunAgain(const std::string& trace) {
    SCOPED_TRACE(trace);
    platform::testing::ResetAll(host);
    fault_loop::SkipDiskFlush(host);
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

  // A write-back with `fault` armed, in this process: its calls.
  fault_loop::Counts SaveWith(const Fault& fault) {
    fault_loop::CallCounter counter(host);
    fault_loop::Arm(host, fault);
    Save();
    return counter.Counts();
  }

  std::string new_text_;
};

TEST_F(SaveSettingsCrashTest, EveryFaultLeavesACompleteConfiguration) {
  Prepare();
  fault_loop::Counts clean = SaveWith({});
  ASSERT_GT(clean.calls, 5);
  for (Operation operation : {Operation::kOpen, Operation::kCreate, Operation::kRead,
                              Operation::kWrite, Operation::kClose, Operation::kDelete,
                              Operation::kRename}) {
    for (bool persistent : {false, true}) {
      Fault each;
      each.kind = Kind::kFailure;
      each.operation = operation;
      each.persistent = persistent;
      fault_loop::ForEachStep({}, each, clean, [&](const Fault& fault) {
        Prepare();
        fault_loop::Counts counts = SaveWith(fault);
        CheckAndRunAgain(fault.Name());
        return fault_loop::Fired(fault, counts);
      });
    }
  }
}

// Each writing call torn in turn: half of a write on disk and an error, a
// rename done and reported as failed.
TEST_F(SaveSettingsCrashTest, ATornWriteOrRenameLeavesACompleteConfiguration) {
  Prepare();
  fault_loop::Counts clean = SaveWith({});
  ASSERT_GT(clean.tearable.size(), 2u);
  fault_loop::ForEachStep({}, Kind::kTorn, clean, [&](const Fault& fault) {
    Prepare();
    fault_loop::Counts counts = SaveWith(fault);
    CheckAndRunAgain(fault.Name());
    return fault_loop::Fired(fault, counts);
  });
}

TEST_F(SaveSettingsCrashTest, ACrashAtAnyCallLeavesACompleteConfiguration) {
  Prepare();
  fault_loop::Counts clean = SaveWith({});
  int crashes = 0;
  fault_loop::ForEachStep({}, Kind::kCrash, clean, [&](const Fault& fault) {
    Prepare();
    fault_loop::ChildEnd end = fault_loop::RunInChild([&] {
      fault_loop::Arm(host, fault);
      Save();
      return std::string("saved");
    });
    EXPECT_TRUE(end.exited);
    if (!end.Crashed()) return false;  // the write-back ended before that call
    ++crashes;
    CheckAndRunAgain(fault.Name());
    return true;
  });
  EXPECT_GT(crashes, 5);  // the loop went through the whole write-back
  EXPECT_EQ(crashes, clean.calls);
  EXPECT_EQ(ReadBytes(home + "TALVORN.CFG"), new_text_);
}

}  // namespace
