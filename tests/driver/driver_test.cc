// The driver's own rules: the configuration file named by -CFG=.
#include "driver/driver.h"

#include <gtest/gtest.h>

namespace {

TEST(CfgNameTest, SwitchValueBecomesAFileName) {
  // Expected names are in upper case, gain .CFG where the value has no dot, and are then cut to 12
  // characters: ABCDEFGHI.CFG would be 13, so its G goes.
  struct Case {
    const char* value;
    const char* name;
  } cases[] = {
      {"other", "OTHER.CFG"},          {"x.ini", "X.INI"},
      {"", ".CFG"},                    {"ABCDEFGHIJKLM", "ABCDEFGHIJKL"},
      {"ABCDEFGH", "ABCDEFGH.CFG"},    {"ABCDEFGHI", "ABCDEFGHI.CF"},
      {"My.Cfg", "MY.CFG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(CfgNameFromSwitch(c.value), c.name);
  }
}

}  // namespace
