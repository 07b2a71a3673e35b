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
    platform::testing::SetCommandLine(host, {c.parameter});
    EXPECT_EQ(SwitchPresent(host, "RESCAN"), c.present);
    EXPECT_EQ(SwitchPresent(host, "rescan"), c.present);
    constexpr std::string_view kKeys[] = {"?", "rescan", "NOCLEAN"};
    EXPECT_EQ(SwitchesPresent(host, kKeys), (std::vector<bool>{false, c.present, false}));
  }
}

TEST_F(SwitchesTest, HelpRequest) {
  platform::testing::SetCommandLine(host, {"??"});
  EXPECT_FALSE(SwitchPresent(host, "?"));
  platform::testing::SetCommandLine(host, {"-NoClean", "/?"});
  EXPECT_TRUE(SwitchPresent(host, "?"));
  constexpr std::string_view kKeys[] = {"?", "RESCAN", "NOCLEAN"};
  EXPECT_EQ(SwitchesPresent(host, kKeys), (std::vector<bool>{true, false, true}));
}

TEST_F(SwitchesTest, ValueKeepsItsCaseAndTheFirstMatchCounts) {
  platform::testing::SetCommandLine(host, {"-Rescan", "-CFG=My.Cfg", "-cfg=second"});
  EXPECT_EQ(SwitchValue(host, "CFG="), "My.Cfg");
  EXPECT_EQ(SwitchValue(host, "NOCLEAN"), "");
  platform::testing::SetCommandLine(host, {"-CFG="});
  EXPECT_TRUE(SwitchPresent(host, "CFG="));
  EXPECT_EQ(SwitchValue(host, "CFG="), "");
}

TEST_F(SwitchesTest, ParametersAreCutTo127Characters) {
  std::string parameter = "-" + std::string(126, 'x') + "KEY";
  platform::testing::SetCommandLine(host, {parameter});
  EXPECT_FALSE(SwitchPresent(host, "xKEY"));
  platform::testing::SetCommandLine(host, {"-CFG=" + std::string(200, 'a')});
  EXPECT_EQ(SwitchValue(host, "CFG=").size(), 122u);
}

}  // namespace
