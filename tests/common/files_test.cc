// File helpers over DOS patterns.
#include "common/files.h"

#include "platform/platform.h"
#include "support/temp_dir.h"

namespace {

class FilesHelperTest : public PlatformTest {};

TEST_F(FilesHelperTest, FileExistsCountsEveryKindOfEntry) {
  EXPECT_FALSE(FileExists(host, ""));
  EXPECT_FALSE(FileExists(host, dir / "*.FAQ"));
  MakeDir(dir / "NEWS");
  EXPECT_TRUE(FileExists(host, dir / "NEWS/*.*"));  // "." and ".." count
  EXPECT_TRUE(FileExists(host, dir / "news"));
  WriteBytes(dir / ".hidden", "");
  EXPECT_TRUE(FileExists(host, dir / ".HIDDEN"));
}

TEST_F(FilesHelperTest, DeleteFilesStopsAtAReadOnlyFile) {
  WriteBytes(dir / "A.LOG", "");
  WriteBytes(dir / "B.LOG", "");
  WriteBytes(dir / "C.LOG", "");
  WriteBytes(dir / "KEEP.TXT", "");
  platform::SetReadOnly(host, dir / "B.LOG", true);
  EXPECT_TRUE(DeleteFiles(host, dir / "*.LOG").failed());
  EXPECT_TRUE(PathExists(dir / "B.LOG"));
  EXPECT_TRUE(PathExists(dir / "KEEP.TXT"));
  platform::SetReadOnly(host, dir / "B.LOG", false);
  EXPECT_FALSE(DeleteFiles(host, dir / "*.log").failed());
  EXPECT_FALSE(PathExists(dir / "A.LOG"));
  EXPECT_FALSE(PathExists(dir / "B.LOG"));
  EXPECT_FALSE(PathExists(dir / "C.LOG"));
}

TEST_F(FilesHelperTest, DeleteFilesPassesOverHiddenFilesAndDirectories) {
  MakeDir(dir / "X.LOG");
  WriteBytes(dir / ".x.LOG", "");
  EXPECT_FALSE(DeleteFiles(host, dir / "*.*").failed());
  EXPECT_TRUE(PathExists(dir / "X.LOG"));
  EXPECT_TRUE(PathExists(dir / ".x.LOG"));
  EXPECT_FALSE(DeleteFiles(host, dir / "nothing.*").failed());
}

TEST_F(FilesHelperTest, FindPackedFilePassesOverTheTicFile) {
  std::string base = dir / "COMPFAQ";
  WriteBytes(dir / "COMPFAQ.TIC", "");
  EXPECT_EQ(FindPackedFile(host, base), base + ".???");
  MakeDir(dir / "COMPFAQ.DIR");
  EXPECT_EQ(FindPackedFile(host, base), base + ".???");
  WriteBytes(dir / "COMPFAQ.ARJ", "");
  EXPECT_EQ(FindPackedFile(host, base), "COMPFAQ.ARJ");
  EXPECT_EQ(FindPackedFile(host, dir / "compfaq"), "COMPFAQ.ARJ");
}

}  // namespace
