// Names on the host with DOS meaning: case-blind look-up, DOS wildcards and
// the directory search.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "platform/platform.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::FindEntry;
using platform::FindSearch;

std::vector<std::string> FindAll(platform::Host& host, const std::string& pattern,
                                 std::uint8_t mask) {
  std::vector<std::string> names;
  FindSearch search(host);
  FindEntry entry;
  for (auto r = search.First(pattern, mask, &entry); r == platform::kNoError;
       r = search.Next(&entry)) {
    names.push_back(entry.name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST(DosPatternTest, MatchesAsDosDoes) {
  struct Case {
    const char* name;
    const char* pattern;
    bool matches;
  } cases[] = {
      {"README", "*.*", true},       {"faq.txt", "*.*", true},
      {"README", "*.", true},        {"103.TXT", "*.", false},
      {"0102", "*.", true},          {"name.", "*.", true},
      {"Part1.Faq", "PART?.FAQ", true}, {"PART.FAQ", "PART?.FAQ", true},
      {"PART12.FAQ", "PART?.FAQ", false}, {"compfaq.zip", "COMPFAQ.*", true},
      {"COMPFAQ", "COMPFAQ.*", true}, {"COMPFAQX.ZIP", "COMPFAQ.*", false},
      {"a.tar.gz", "*.gz", true},    {"a.tar.gz", "a.*", false},
      {"ABC", "A*X", true},          {"abc.d", "*", false},
      {"abc", "*", true},            {"x.faq", "x.f?q", true},
      {"x.fq", "x.f?q", false},      {".profile", "*.*", true},
      {"..", "*.*", true},           {"NEWS", "news", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " against " + c.pattern);
    EXPECT_EQ(platform::MatchesDosPattern(c.name, c.pattern), c.matches);
  }
}

TEST(FullPathTest, ResolvesDotsTextually) {
  EXPECT_EQ(platform::FullPath("/a/b/../c/./d/"), "/a/c/d");
  EXPECT_EQ(platform::FullPath("/.."), "/");
  EXPECT_EQ(platform::FullPath(""), platform::CurrentDirectory());
  EXPECT_EQ(platform::FullPath("x"), platform::FullPath(platform::CurrentDirectory() + "/x"));
}

class NamesTest : public PlatformTest {};

TEST_F(NamesTest, FindsANameWhateverItsCase) {
  MakeDir(dir / "Spool");
  WriteBytes(dir / "Spool/Extract.Lst", "x");
  EXPECT_EQ(platform::ResolveName(host, dir / "SPOOL/EXTRACT.LST"), dir / "Spool/Extract.Lst");
  EXPECT_EQ(platform::ResolveName(host, dir / "spool/missing"), dir / "Spool/missing");
  platform::FileHandle file;
  ASSERT_EQ(platform::OpenFile(host, dir / "spool/extract.lst", platform::Access::kRead, &file),
            platform::kNoError);
  platform::CloseFile(host, &file);
  std::uint8_t attributes = 0;
  EXPECT_EQ(platform::GetAttributes(host, dir / "SPOOL", &attributes), platform::kNoError);
  EXPECT_TRUE(attributes & platform::kAttrDirectory);
}

TEST_F(NamesTest, ExactSpellingWinsOverACaseBlindMatch) {
  WriteBytes(dir / "faq", "lower");
  WriteBytes(dir / "FAQ", "upper");
  EXPECT_EQ(platform::ResolveName(host, dir / "FAQ"), dir / "FAQ");
  EXPECT_EQ(platform::ResolveName(host, dir / "faq"), dir / "faq");
}

TEST_F(NamesTest, CreatingUsesAnExistingCaseBlindEntry) {
  WriteBytes(dir / "Descript.Ion", "old");
  platform::FileHandle file;
  ASSERT_EQ(platform::CreateFile(host, dir / "DESCRIPT.ION", &file), platform::kNoError);
  platform::WriteFile(host, file, "new", 3);
  platform::CloseFile(host, &file);
  EXPECT_EQ(ReadBytes(dir / "Descript.Ion"), "new");
  EXPECT_FALSE(PathExists(dir / "DESCRIPT.ION"));
}

TEST_F(NamesTest, SearchHonoursPatternsAndAttributeMask) {
  WriteBytes(dir / "100", "");
  WriteBytes(dir / "0102", "");
  WriteBytes(dir / "README", "");
  WriteBytes(dir / "103.TXT", "");
  WriteBytes(dir / ".hidden", "");
  MakeDir(dir / "SUB");
  using V = std::vector<std::string>;
  EXPECT_EQ(FindAll(host, dir / "*.", 0), (V{"0102", "100", "README"}));
  EXPECT_EQ(FindAll(host, dir / "*.", platform::kAttrAny),
            (V{".", "..", "0102", "100", "README", "SUB"}));
  EXPECT_EQ(FindAll(host, dir / "*.*", 0), (V{"0102", "100", "103.TXT", "README"}));
  EXPECT_EQ(FindAll(host, dir / "*.*", platform::kAttrHidden),
            (V{".hidden", "0102", "100", "103.TXT", "README"}));
  EXPECT_EQ(FindAll(host, dir / "10?", 0), (V{"100"}));
  EXPECT_EQ(FindAll(host, dir / "10?.*", 0), (V{"100", "103.TXT"}));
  EXPECT_EQ(FindAll(host, dir / "readme", 0), (V{"README"}));
  EXPECT_EQ(FindAll(host, dir / "sub", 0), V{});
  EXPECT_EQ(FindAll(host, dir / "sub", platform::kAttrDirectory), (V{"SUB"}));
}

TEST_F(NamesTest, SearchReportsMissingDirectoryAndNoMatch) {
  FindSearch search(host);
  FindEntry entry;
  EXPECT_EQ(search.First(dir / "nothing/*.*", 0, &entry), platform::kPathNotFound);
  EXPECT_EQ(search.First(dir / "*.FAQ", 0, &entry), platform::kNoMoreFiles);
  EXPECT_EQ(search.First(dir / "PLAIN.FAQ", 0, &entry), platform::kNoMoreFiles);
}

TEST_F(NamesTest, AListingTellsAnEmptyDirectoryFromAMissingOrUnreadableOne) {
  MakeDir(dir / "EMPTY");
  MakeDir(dir / "CLOSED");
  WriteBytes(dir / "CLOSED/A.FAQ", "");
  WriteBytes(dir / "FILE", "");
  // Root reads any directory: the unreadable case needs an ordinary user.
  const bool can_close = ::geteuid() != 0;
  if (can_close) fs::permissions(dir / "CLOSED", fs::perms::none);
  const struct {
    std::string pattern;
    platform::DosError expected;
  } cases[] = {
      {dir / "EMPTY/*.*", platform::kNoError},
      {dir / "EMPTY/PLAIN.FAQ", platform::kNoError},
      {dir / "GONE/*.*", platform::kPathNotFound},
      {dir / "GONE/PLAIN.FAQ", platform::kPathNotFound},
      {dir / "FILE/*.*", platform::kPathNotFound},
      {dir / "CLOSED/*.*", can_close ? platform::kAccessDenied : platform::kNoError},
      {dir / "CLOSED/A.FAQ", can_close ? platform::kAccessDenied : platform::kNoError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pattern);
    std::vector<FindEntry> entries{FindEntry{"stale", 0}};
    EXPECT_EQ(platform::ListDirectory(host, c.pattern, 0, &entries), c.expected);
    EXPECT_EQ(entries.size(), c.pattern.starts_with(dir / "CLOSED") && !can_close ? 1u : 0u);
  }
  if (can_close) fs::permissions(dir / "CLOSED", fs::perms::owner_all);
}

TEST_F(NamesTest, AnExactOpenTakesNoOtherSpelling) {
  WriteBytes(dir / ".whole-articles", "1 2\n");
  const struct {
    const char* name;
    platform::DosError exact, either;
  } cases[] = {
      {".whole-articles", platform::kNoError, platform::kNoError},
      {".WHOLE-ARTICLES", platform::kFileNotFound, platform::kNoError},
      {".Whole-Articles", platform::kFileNotFound, platform::kNoError},
      {"MISSING", platform::kFileNotFound, platform::kFileNotFound},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    platform::FileHandle file;
    EXPECT_EQ(platform::OpenFileExact(host, dir / c.name, platform::Access::kRead, &file), c.exact);
    EXPECT_EQ(file.IsOpen(), c.exact == platform::kNoError);
    platform::CloseFile(host, &file);
    EXPECT_EQ(platform::OpenFile(host, dir / c.name, platform::Access::kRead, &file), c.either);
    platform::CloseFile(host, &file);
  }
}

TEST_F(NamesTest, WildcardCharactersInAPlainNameAreLiteral) {
  // A name that holds "*" is looked up as that one name.
  WriteBytes(dir / "A.FAQ", "");
  std::uint8_t attributes = 0;
  EXPECT_EQ(platform::GetAttributes(host, dir / "*.FAQ", &attributes), platform::kFileNotFound);
  EXPECT_EQ(platform::DeleteFile(host, dir / "*.FAQ"), platform::kFileNotFound);
  EXPECT_TRUE(PathExists(dir / "A.FAQ"));
}

TEST_F(NamesTest, SameDriveComparesFileSystems) {
  MakeDir(dir / "a");
  EXPECT_TRUE(platform::SameDrive(host, dir / "a", dir.path()));
  EXPECT_FALSE(platform::SameDrive(host, dir / "missing", dir.path()));
  if (PathExists("/proc/self")) {
    EXPECT_FALSE(platform::SameDrive(host, "/proc/self", dir.path()));
  }
}

}  // namespace
