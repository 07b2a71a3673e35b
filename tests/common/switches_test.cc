// Command-line switches: the key must first occur at the second character.
#include "common/switches.h"

#include "platform/testing.h"
#include "support/temp_dir.h"

namespace {

class SwitchesTest : public PlatformTest {};

TEST_F(SwitchesTest, KeyMustStartAtTheSecondCharacter) {
  struct Case {
    const char* parameter;
    bool present;
  } cases[] = {
      {"-RESCAN", true}, {"/rescan", true}, {"-RescanAll", true},
      {"xRESCAN", true}, {"RESCAN", false}, {"--RESCAN", false},
      {"-RESCA", false}, {"-RRESCAN", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.parameter);
    platform::testing::SetCommandLine({c.parameter});
    EXPECT_EQ(SwitchPresent("RESCAN"), c.present);
    EXPECT_EQ(SwitchPresent("rescan"), c.present);
  }
}

TEST_F(SwitchesTest, HelpRequest) {
  platform::testing::SetCommandLine({"??"});
  EXPECT_FALSE(SwitchPresent("?"));
  platform::testing::SetCommandLine({"-NoClean", "/?"});
  EXPECT_TRUE(SwitchPresent("?"));
}

TEST_F(SwitchesTest, ValueKeepsItsCaseAndTheFirstMatchCounts) {
  platform::testing::SetCommandLine({"-Rescan", "-CFG=My.Cfg", "-cfg=second"});
  EXPECT_EQ(SwitchValue("CFG="), "My.Cfg");
  EXPECT_EQ(SwitchValue("NOCLEAN"), "");
  platform::testing::SetCommandLine({"-CFG="});
  EXPECT_TRUE(SwitchPresent("CFG="));
  EXPECT_EQ(SwitchValue("CFG="), "");
}

TEST_F(SwitchesTest, ParametersAreCutTo127Characters) {
  std::string parameter = "-" + std::string(126, 'x') + "KEY";
  platform::testing::SetCommandLine({parameter});
  EXPECT_FALSE(SwitchPresent("xKEY"));
  platform::testing::SetCommandLine({"-CFG=" + std::string(200, 'a')});
  EXPECT_EQ(SwitchValue("CFG=").size(), 122u);
}

}  // namespace
