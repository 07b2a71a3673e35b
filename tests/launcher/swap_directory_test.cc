// The swap directory: TMP, then TEMP, then the current directory, then the
// root, passing over what is no writable directory.
#include "launcher/path_analysis.h"

#include "launcher_fixture.h"
#include "platform/testing.h"

namespace {

class SwapDirectoryTest : public LauncherTest {
 protected:
  void SetUp() override {
    LauncherTest::SetUp();
    MakeDir(dir / "TMPDIR");
    MakeDir(dir / "TEMPDIR");
    MakeDir(dir / "LOCKED");
    WriteBytes(dir / "FILE", "x");
    ASSERT_EQ(platform::SetReadOnly(host, dir / "LOCKED", true), platform::kNoError);
  }

  std::string Chosen() {
    ShortString<81> directory = "stale";
    if (!ChooseSwapDirectory(host, &directory)) return "(none)";
    return directory.str();
  }
};

TEST_F(SwapDirectoryTest, FirstWritableDirectoryOfTheCandidates) {
  struct Case {
    const char* tmp;   // "" leaves it unset
    const char* temp;
    const char* chosen;
  } const cases[] = {
      {"$DTMPDIR", "$DTEMPDIR", "$DTMPDIR/"},
      {"$Dtmpdir/", "", "$DTMPDIR/"},
      {"TMPDIR", "", "$DTMPDIR/"},  // relative to the current directory
      {"", "$DTEMPDIR", "$DTEMPDIR/"},
      {"$DLOCKED", "$DTEMPDIR", "$DTEMPDIR/"},
      {"$DFILE", "$DTEMPDIR", "$DTEMPDIR/"},
      {"$DMISSING", "$DTEMPDIR", "$DTEMPDIR/"},
      {"$D*", "$DTEMPDIR", "$DTEMPDIR/"},
      {"$DMISSING", "$DLOCKED", "$D"},
      {"", "", "$D"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tmp) + " | " + c.temp);
    std::vector<std::string> environment;
    if (*c.tmp != '\0') environment.push_back("TMP=" + InDir(c.tmp));
    if (*c.temp != '\0') environment.push_back("TEMP=" + InDir(c.temp));
    platform::testing::SetEnvironment(host, environment);
    EXPECT_EQ(Chosen(), InDir(c.chosen));
  }
}

TEST_F(SwapDirectoryTest, RootWhenTheCurrentDirectoryIsReadOnly) {
  ASSERT_EQ(platform::ChangeDirectory(host, dir / "LOCKED"), platform::kNoError);
  platform::testing::SetEnvironment(host, {"TMP=" + dir / "FILE"});
  if (!platform::IsWritableDirectory(host, "/")) GTEST_SKIP() << "the root has no owner write bit";
  EXPECT_EQ(Chosen(), "/");
}

TEST_F(SwapDirectoryTest, CandidatesOver81CharactersAreNotCut) {
  // Cut to 81 characters, the value would name TMPDIR; whole, it names
  // nothing, and the current directory is next.
  platform::testing::SetEnvironment(host, {"TMP=" + std::string(75, ' ') + "TMPDIRXYZ"});
  EXPECT_EQ(Chosen(), dir / "");
}

TEST_F(SwapDirectoryTest, FullPathLongerThan81IsPassedOver) {
  std::string deep = dir / std::string(60, 'a') + "/" + std::string(60, 'b');
  MakeDir(deep);
  ASSERT_EQ(platform::ChangeDirectory(host, deep), platform::kNoError);
  platform::testing::SetEnvironment(host, {"TMP=.."});  // the a-directory, over 81 too
  if (!platform::IsWritableDirectory(host, "/")) GTEST_SKIP() << "the root has no owner write bit";
  EXPECT_EQ(Chosen(), "/");
}

}  // namespace
