// What DOS can hold is all the programs meet: only plain files and
// directories (a FIFO or device is neither listed nor opened, a symbolic
// link is what it points to), no name with a wildcard is made, "NAME."
// is NAME, and a read is never short before the end of the file.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <vector>

#include "platform/platform.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::Access;
using platform::FileHandle;

class DosEntriesTest : public PlatformTest {
 protected:
  std::set<std::string> Listed(const std::string& pattern) {
    std::set<std::string> names;
    platform::FindSearch search(host);
    platform::FindEntry entry;
    for (auto error = search.First(pattern, platform::kAttrAny, &entry);
         error == platform::kNoError; error = search.Next(&entry)) {
      names.insert(entry.name);
    }
    return names;
  }
};

// Each of these would block an open or a read for ever, or hand the
// programs an endless file; none of them exists for the programs.
TEST_F(DosEntriesTest, FifosDevicesAndLinksToThemAreNotThere) {
  ASSERT_EQ(::mkfifo((dir / "FIFO").c_str(), 0666), 0);
  fs::create_symlink("/dev/zero", dir / "ZERO");
  fs::create_symlink(dir / "FIFO", dir / "TOFIFO");
  fs::create_symlink(dir / "GONE", dir / "DANGLING");
  WriteBytes(dir / "PLAIN", "text");
  fs::create_symlink(dir / "PLAIN", dir / "TOPLAIN");
  MakeDir(dir / "SUB");
  fs::create_symlink(dir / "SUB", dir / "TOSUB");

  EXPECT_EQ(Listed(dir / "*.*"),
            (std::set<std::string>{".", "..", "PLAIN", "SUB", "TOPLAIN", "TOSUB"}));
  for (const char* name : {"FIFO", "ZERO", "TOFIFO", "DANGLING"}) {
    SCOPED_TRACE(name);
    std::string path = dir / name;
    EXPECT_EQ(Listed(path), std::set<std::string>{});
    FileHandle file;
    for (Access access : {Access::kRead, Access::kWrite, Access::kReadWrite}) {
      EXPECT_EQ(platform::OpenFile(host, path, access, &file), platform::kFileNotFound);
    }
    bool created = false;
    EXPECT_NE(platform::OpenOrCreateFile(host, path, &file, &created), platform::kNoError);
    EXPECT_EQ(platform::CreateFile(host, path, &file), platform::kAccessDenied);
    EXPECT_FALSE(file.IsOpen());
    std::uint8_t attributes = 0;
    EXPECT_EQ(platform::GetAttributes(host, path, &attributes), platform::kFileNotFound);
    EXPECT_EQ(platform::DeleteFile(host, path), platform::kFileNotFound);
    EXPECT_EQ(platform::RenameFile(host, path, dir / "MOVED"), platform::kFileNotFound);
    EXPECT_FALSE(PathExists(dir / "MOVED"));
  }

  // A link to a plain file is that file; a link to a directory, that one.
  FileHandle file;
  ASSERT_EQ(platform::OpenFile(host, dir / "TOPLAIN", Access::kRead, &file), platform::kNoError);
  char buffer[16];
  std::size_t done = 0;
  EXPECT_EQ(platform::ReadFile(host, file, buffer, sizeof buffer, &done), platform::kNoError);
  EXPECT_EQ(std::string(buffer, done), "text");
  platform::CloseFile(host, &file);
  std::uint8_t attributes = 0;
  ASSERT_EQ(platform::GetAttributes(host, dir / "TOSUB", &attributes), platform::kNoError);
  EXPECT_TRUE(attributes & platform::kAttrDirectory);
}

// DOS's handle calls refuse a name with a wildcard; error 3 (path not
// found) is what they give, and nothing is made.
TEST_F(DosEntriesTest, NoNameWithAWildcardIsMade) {
  WriteBytes(dir / "SOURCE", "s");
  for (const char* name : {"A*.TXT", "B?", "*", "C++ & *.FAQ"}) {
    SCOPED_TRACE(name);
    std::string path = dir / name;
    FileHandle file;
    bool created = true;
    EXPECT_EQ(platform::CreateFile(host, path, &file), platform::kPathNotFound);
    EXPECT_EQ(platform::OpenOrCreateFile(host, path, &file, &created), platform::kPathNotFound);
    EXPECT_FALSE(created);
    EXPECT_EQ(platform::MakeDirectory(host, path), platform::kPathNotFound);
    EXPECT_EQ(platform::RenameFile(host, dir / "SOURCE", path), platform::kPathNotFound);
    EXPECT_EQ(platform::ReplaceFile(host, dir / "SOURCE", path), platform::kPathNotFound);
  }
  EXPECT_EQ(Listed(dir / "*.*"), (std::set<std::string>{".", "..", "SOURCE"}));
}

TEST_F(DosEntriesTest, ATrailingDotNamesTheNameWithoutIt) {
  WriteBytes(dir / "NAME", "n");
  FileHandle file;
  ASSERT_EQ(platform::OpenFile(host, dir / "NAME.", Access::kRead, &file), platform::kNoError);
  platform::CloseFile(host, &file);
  ASSERT_EQ(platform::OpenFile(host, dir / "name.", Access::kRead, &file), platform::kNoError);
  platform::CloseFile(host, &file);
  std::uint8_t attributes = 0;
  EXPECT_EQ(platform::GetAttributes(host, dir / "NAME.", &attributes), platform::kNoError);
  EXPECT_EQ(Listed(dir / "NAME."), std::set<std::string>{"NAME"});

  ASSERT_EQ(platform::CreateFile(host, dir / "NEW.", &file), platform::kNoError);
  platform::CloseFile(host, &file);
  EXPECT_TRUE(PathExists(dir / "NEW"));
  EXPECT_EQ(platform::RenameFile(host, dir / "NEW.", dir / "OTHER."), platform::kNoError);
  EXPECT_TRUE(PathExists(dir / "OTHER"));
  EXPECT_EQ(platform::DeleteFile(host, dir / "OTHER."), platform::kNoError);
  EXPECT_FALSE(PathExists(dir / "OTHER"));

  // A name of dots alone keeps them: ".." is no other name for ".".
  MakeDir(dir / "SUB");
  EXPECT_EQ(platform::GetAttributes(host, dir / "SUB/...", &attributes), platform::kFileNotFound);
}

// /proc files give at most a page to each read of the host; the reader
// must still get full buffers up to the end.
TEST_F(DosEntriesTest, AReadIsShortOnlyAtTheEnd) {
  const char* source = "/proc/kallsyms";
  FileHandle file;
  if (platform::OpenFile(host, source, Access::kRead, &file) != platform::kNoError) {
    GTEST_SKIP() << source << " cannot be read here";
  }
  std::vector<char> buffer(64 * 1024);
  std::vector<std::size_t> reads;
  std::size_t done = 0;
  do {
    ASSERT_EQ(platform::ReadFile(host, file, buffer.data(), buffer.size(), &done),
              platform::kNoError);
    reads.push_back(done);
  } while (done > 0 && reads.size() < 1000);
  platform::CloseFile(host, &file);
  ASSERT_GE(reads.size(), 2u);
  for (std::size_t i = 0; i + 2 < reads.size(); ++i) EXPECT_EQ(reads[i], buffer.size()) << i;
  EXPECT_EQ(reads.back(), 0u);
}

}  // namespace
