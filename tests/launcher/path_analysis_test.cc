// Path analysis: directories in every spelling, dot references, files,
// wildcards and the errors, each with its full path and flags.
#include "launcher/path_analysis.h"

#include "launcher_fixture.h"
#include "platform/testing.h"

namespace {

class PathAnalysisTest : public LauncherTest {
 protected:
  void SetUp() override {
    LauncherTest::SetUp();
    MakeDir(dir / "SUB/IN");
    WriteBytes(dir / "SUB/F.TXT", "f");
    WriteBytes(dir / "SUB/RO.TXT", "r");
    WriteBytes(dir / "SUB/.profile", "p");
    WriteBytes(dir / "SUB/archive.tar.gz", "a");
    ASSERT_EQ(platform::SetReadOnly(host, dir / "SUB/RO.TXT", true), platform::kNoError);
  }
};

constexpr std::int16_t kDirectory = kPathDirectoryPart | kPathIsDirectory;  // 0x1008
constexpr std::int16_t kFile = kPathDirectoryPart | kPathExistingFile | kPathArchive;

TEST_F(PathAnalysisTest, FullPathAndFlags) {
  struct Case {
    const char* path;
    std::int16_t result;
    const char* full_path;  // "" on an error
  } const cases[] = {
      {"$DSUB", kDirectory, "$DSUB/"},
      {"$DSUB/", kDirectory, "$DSUB/"},
      {"$DSUB/.", kDirectory, "$DSUB/"},
      {"$Dsub", kDirectory, "$DSUB/"},  // the host's spelling
      {"$DSUB/IN/..", kDirectory, "$DSUB/"},
      {"$DSUB/IN/...", kDirectory, "$D"},  // two levels up
      {"  SUB", kDirectory, "$DSUB/"},     // relative, after blanks
      {"SUB/IN/../IN", kDirectory, "$DSUB/IN/"},
      {".", kDirectory, "$D"},
      {"", kPathIsDirectory, "$D"},
      {"/", kDirectory, "/"},  // the root: no attributes read
      {"$DSUB/F.TXT", kFile | kPathName | kPathExtension, "$DSUB/F.TXT"},
      {"$DSUB/f.txt", kFile | kPathName | kPathExtension, "$DSUB/F.TXT"},
      {"$DSUB/RO.TXT", kFile | kPathName | kPathExtension | kPathReadOnly, "$DSUB/RO.TXT"},
      {"$DSUB/.profile", kFile | kPathExtension | kPathHidden, "$DSUB/.profile"},
      {"$DSUB/archive.tar.gz", kFile | kPathName | kPathExtension,
       "$DSUB/archive.tar.gz"},  // not cut to 8.3
      {"$DSUB/NEW.TXT", kPathDirectoryPart | kPathName | kPathExtension, "$DSUB/NEW.TXT"},
      {"$DSUB/NEW", kPathDirectoryPart | kPathName, "$DSUB/NEW"},
      {"$Dsub/*.TXT", kPathDirectoryPart | kPathName | kPathExtension | kPathWildcard,
       "$DSUB/*.TXT"},  // no look-up of the pattern
      {"$DSUB/F?", kPathDirectoryPart | kPathName | kPathWildcard, "$DSUB/F?"},
      {"$DMISSING/", -2, ""},
      {"$DMISSING/X", -2, ""},
      {"$DSUB/F.TXT/X", -2, ""},  // a file is no directory
      {"$DSUB/..X", -3, ""},
      {"$DSUB/.../X", -2, ""},  // only a last component is a dot reference
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Text full_path = "stale";
    EXPECT_EQ(AnalysePath(host, InDir(c.path), &full_path), c.result);
    EXPECT_EQ(full_path.str(), InDir(c.full_path));
  }
}

TEST_F(PathAnalysisTest, DirectoryPartOver66CharactersIsRefused) {
  std::string long_name(70, 'L');
  MakeDir(dir / long_name);
  Text full_path;
  EXPECT_EQ(AnalysePath(host, InDir("$D" + long_name + "/"), &full_path), -5);
  EXPECT_EQ(full_path.str(), "");
  // The current directory is the host's and may be longer; the path's own
  // text is what counts.
  ASSERT_EQ(platform::ChangeDirectory(host, dir / long_name), platform::kNoError);
  EXPECT_EQ(AnalysePath(host, ".", &full_path), kDirectory);
  EXPECT_EQ(full_path.str(), InDir("$D" + long_name + "/"));
  // A dot reference grows the directory part as written.
  std::string deep = "/" + std::string(63, 'd') + "/";
  EXPECT_EQ(AnalysePath(host, deep + "..", &full_path), -5);
}

}  // namespace
