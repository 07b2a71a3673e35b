// Path helpers: full directory paths, name parts, the home directory and
// making directory paths.
#include "common/paths.h"

#include "platform/platform.h"
#include "platform/testing.h"
#include "support/temp_dir.h"

namespace {

class PathsTest : public PlatformTest {};

TEST_F(PathsTest, AddBackslashMakesAFullDirectoryPath) {
  ShortString<79> path = dir / "a/./b/../c";
  AddBackslash(path);
  EXPECT_EQ(path, dir / "a/c/");
  ShortString<79> root = "/";
  AddBackslash(root);
  EXPECT_EQ(root, "/");
  ShortString<79> empty;
  AddBackslash(empty);
  EXPECT_EQ(empty, platform::CurrentDirectory() + "/");
  ShortString<79> relative = "spool";
  AddBackslash(relative);
  EXPECT_EQ(relative, platform::CurrentDirectory() + "/spool/");
  ShortString<79> kept_case = "/News/Spool/";
  AddBackslash(kept_case);
  EXPECT_EQ(kept_case, "/News/Spool/");
}

// A path that fills its field has no room for the separator: cut, it
// would name a sibling ("/x/homeERROR.LOG"), so it is refused whole.
TEST_F(PathsTest, PathWithoutRoomForItsSeparatorIsRefused) {
  std::string fits = "/" + std::string(77, 'F');      // 79 with the separator
  std::string too_long = "/" + std::string(78, 'L');  // 80 with it
  ShortString<79> path = fits;
  EXPECT_TRUE(AddBackslash(path));
  EXPECT_EQ(path, fits + "/");
  path = too_long;
  EXPECT_FALSE(AddBackslash(path));
  EXPECT_EQ(path, too_long);
  ShortString<79> relative = std::string(79 - platform::CurrentDirectory().size(), 'R');
  EXPECT_FALSE(AddBackslash(relative));
}

// A path is held whole up to kLongestPath, and refused beyond it.
TEST_F(PathsTest, HomeDirectoryIsWholeUpToTheLongestPath) {
  std::string fits = "/" + std::string(kLongestPath - 1, 'F');
  std::string too_long = "/" + std::string(kLongestPath, 'L');
  platform::testing::SetEnvironment(host, {"TALVORN=" + fits});
  EXPECT_EQ(HomeDirectory(host, "TALVORN"), fits + "/");
  platform::testing::SetEnvironment(host, {"TALVORN=" + too_long});
  EXPECT_EQ(HomeDirectory(host, "TALVORN"), "");
  PathText whole = fits;
  EXPECT_TRUE(AddBackslash(whole));
  EXPECT_EQ(whole, fits + "/");
}

TEST(FileNamePartTest, NameAndExtensionAsSpelt) {
  struct Case {
    const char* path;
    const char* part;
  } cases[] = {
      {"/out/COMPFAQ.ZIP", "COMPFAQ.ZIP"}, {"/usr/bin/zip", "zip"},
      {"ARJ.EXE", "ARJ.EXE"},             {"/x/LONGERNAME.TEXT", "LONGERNAME.TEXT"},
      {"/x/a.b.c", "a.b.c"},              {"/x/", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(FileNamePart(c.path), c.part);
  }
}

TEST_F(PathsTest, HomeDirectoryFromTheEnvironmentOrTheProgram) {
  platform::testing::SetEnvironment(host, {"TALVORN=" + dir / "home"});
  EXPECT_EQ(HomeDirectory(host, "TALVORN"), dir / "home/");
  platform::testing::SetEnvironment(host, {"TALVORN="});
  platform::testing::SetCommandLine(host, {}, "/opt/bbs/talvorn");
  EXPECT_EQ(HomeDirectory(host, "TALVORN"), "/opt/bbs/");
}

TEST_F(PathsTest, DirectoryExistsOnlyForDirectories) {
  MakeDir(dir / "Sub");
  WriteBytes(dir / "file", "");
  EXPECT_TRUE(DirectoryExists(host, dir / "Sub"));
  EXPECT_TRUE(DirectoryExists(host, dir / "SUB/"));
  EXPECT_TRUE(DirectoryExists(host, "/"));
  EXPECT_FALSE(DirectoryExists(host, dir / "file"));
  EXPECT_FALSE(DirectoryExists(host, dir / "missing"));
}

TEST_F(PathsTest, MakeDirectoryPathCreatesEveryMissingLevel) {
  MakeDirectoryPath(host, dir / "one/two/three");
  EXPECT_TRUE(DirectoryExists(host, dir / "one/two/three"));
  MakeDirectoryPath(host, dir / "a/b/c/");
  EXPECT_TRUE(DirectoryExists(host, dir / "a/b/c"));
  // A file in the way stops it quietly.
  WriteBytes(dir / "blocked", "");
  MakeDirectoryPath(host, dir / "blocked/x/y");
  EXPECT_FALSE(DirectoryExists(host, dir / "blocked/x"));
  MakeDirectoryPath(host, "");
  // Each component whole: no cut twin beside the one asked for.
  MakeDirectoryPath(host, dir / "LONGDIRECTORYNAME/INNERDIRECTORYNAME");
  EXPECT_TRUE(DirectoryExists(host, dir / "LONGDIRECTORYNAME/INNERDIRECTORYNAME"));
  EXPECT_FALSE(DirectoryExists(host, dir / "LONGDIRECTOR"));
  EXPECT_FALSE(DirectoryExists(host, dir / "LONGDIRECTORYNAME/INNERDIRECTO"));
}

}  // namespace
