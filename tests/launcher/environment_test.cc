// Environment look-up with DOS's upper-case names.
#include "launcher/environment.h"
#include "platform/testing.h"
#include "support/temp_dir.h"

namespace {

class EnvironmentTest : public PlatformTest {};

TEST_F(EnvironmentTest, FindsUpperCaseEntriesByAnyCaseOfName) {
  platform::testing::SetEnvironment(
      host, {"PATHX=no", "PATH=/usr/bin:/bin", "path=lower", "EMPTY=", "TMP=/tmp"});
  EXPECT_EQ(GetEnvValue(host, "path"), "/usr/bin:/bin");
  EXPECT_EQ(GetEnvValue(host, "PATH"), "/usr/bin:/bin");
  EXPECT_EQ(GetEnvValue(host, "EMPTY"), "");
  EXPECT_EQ(GetEnvValue(host, "UNSET"), "");
  EXPECT_EQ(GetEnvValue(host, "tm"), "");
}

TEST_F(EnvironmentTest, LowerCaseEntryIsFoundByNoName) {
  platform::testing::SetEnvironment(host, {"comspec=/bin/sh"});
  EXPECT_EQ(GetEnvValue(host, "comspec"), "");
  EXPECT_EQ(GetEnvValue(host, "COMSPEC"), "");
}

// A PATH of a login shell with pyenv, cargo and conda on it: cut at a DOS
// width, it would lose /usr/bin.
TEST_F(EnvironmentTest, ValuesAreReadWhole) {
  std::string path = std::string(600, 'p') + ":/usr/bin";
  platform::testing::SetEnvironment(host, {"PATH=" + path});
  EXPECT_EQ(GetEnvValue(host, "PATH"), path);
}

TEST_F(EnvironmentTest, NameIsCutTo31Characters) {
  std::string name(31, 'A');
  platform::testing::SetEnvironment(host, {name + "=long"});
  EXPECT_EQ(GetEnvValue(host, name + "BCD"), "long");
}

}  // namespace
