// What the platform remembers of a directory's names: that none has a
// lower-case letter, learnt from a whole listing or from making the
// directory, kept by its own upper-case changes, and dropped when anyone
// changes the directory otherwise; and the spelling a scan last found.
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/host.h"
#include "platform/internal.h"
#include "platform/platform.h"
#include "support/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using platform::Access;
using platform::FileHandle;

class NameCacheTest : public PlatformTest {
 protected:
  // Writes a lower-case name into `directory` behind the platform's back
  // and sets the directory's modification time back, as a child program
  // that restores time stamps would: only its status change time, which
  // nothing sets back, can then tell the platform.
  void SneakIn(const std::string& directory) {
    fs::file_time_type before = fs::last_write_time(directory);
    WriteBytes(directory + "/hidden.faq", "sneaked");
    fs::last_write_time(directory, before);
  }
  // Whether the platform knows that `directory` holds no lower-case
  // name, so that an upper-case name missing as spelled is not looked for
  // further.
  bool Known(const std::string& directory) {
    return host.names().HoldsNoLowerCaseNames(directory,
                                              platform::internal::StampOf(directory));
  }
  // Waits out the margin after a directory's last change within which a
  // child's change could leave the same stamp.
  static void LetSettle() { std::this_thread::sleep_for(std::chrono::milliseconds(30)); }
  platform::DosError Open(const std::string& path) {
    FileHandle file;
    platform::DosError error = platform::OpenFile(host, path, Access::kRead, &file);
    platform::CloseFile(host, &file);
    return error;
  }
};

TEST_F(NameCacheTest, AWholeListingOrMakingTheDirectoryIsRemembered) {
  const struct {
    const char* how;
    std::function<void(const std::string&)> learn;
    bool remembered;
  } cases[] = {
      {"made by the platform",
       [this](const std::string& d) { platform::MakeDirectory(host, d); }, true},
      {"made, then an upper-case file made and one deleted",
       [this](const std::string& d) {
         platform::MakeDirectory(host, d);
         FileHandle file;
         platform::CreateFile(host, d + "/NEW.TXT", &file);
         platform::CloseFile(host, &file);
         platform::DeleteFile(host, d + "/NEW.TXT");
       },
       true},
      {"listed whole by a search",
       [this](const std::string& d) {
         MakeDir(d);
         WriteBytes(d + "/A.TXT", "");
         platform::FindSearch search(host);
         platform::FindEntry entry;
         for (auto r = search.First(d + "/*.*", platform::kAttrAny, &entry);
              r == platform::kNoError; r = search.Next(&entry)) {
         }
       },
       true},
      {"scanned for a missing name",
       [this](const std::string& d) {
         MakeDir(d);
         WriteBytes(d + "/A.TXT", "");
         platform::ResolveName(host, d + "/MISSING.TXT");
       },
       true},
      {"a listing that met a lower-case name",
       [this](const std::string& d) {
         MakeDir(d);
         WriteBytes(d + "/b.txt", "");
         platform::ResolveName(host, d + "/MISSING.TXT");
       },
       false},
      {"a search given up half-way",
       [this](const std::string& d) {
         MakeDir(d);
         WriteBytes(d + "/A.TXT", "");
         WriteBytes(d + "/B.TXT", "");
         platform::FindSearch search(host);
         platform::FindEntry entry;
         search.First(d + "/*.*", 0, &entry);
       },
       false},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    std::string directory = dir / ("D" + std::to_string(row++));
    c.learn(directory);
    EXPECT_EQ(Known(directory), c.remembered);
    SneakIn(directory);
    EXPECT_FALSE(Known(directory));
    EXPECT_EQ(Open(directory + "/HIDDEN.FAQ"), platform::kNoError);
  }
}

TEST_F(NameCacheTest, AChildKeepsOnlyWhatItCannotHaveChangedUnseen) {
  const struct {
    const char* how;
    bool settled;      // the directory's last change lies the margin back
    bool child_writes;  // the child sneaks a lower-case name in
    bool kept;
  } cases[] = {
      {"settled, left alone by the child", true, false, true},
      {"settled, written by the child", true, true, false},
      {"changed just before the child, left alone", false, false, false},
      {"changed just before the child, written by it", false, true, false},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    std::string directory = dir / ("D" + std::to_string(row++));
    ASSERT_EQ(platform::MakeDirectory(host, directory), platform::kNoError);
    WriteBytes(directory + "/A.TXT", "");
    platform::ResolveName(host, directory + "/MISSING.TXT");  // a whole listing
    if (c.settled) LetSettle();
    ASSERT_TRUE(Known(directory));
    std::int64_t started = platform::internal::ChildStartClock();
    if (c.child_writes) SneakIn(directory);
    host.names().AfterChild(started);
    EXPECT_EQ(Known(directory), c.kept);
    EXPECT_EQ(Open(directory + "/HIDDEN.FAQ"),
              c.child_writes ? platform::kNoError : platform::kFileNotFound);
  }
}

TEST_F(NameCacheTest, ANameSomeoneElseMadeIsStillFoundInAnyCase) {
  std::string work = dir / "WORK";
  ASSERT_EQ(platform::MakeDirectory(host, work), platform::kNoError);
  FileHandle file;
  ASSERT_EQ(platform::CreateFile(host, work + "/PART1.FAQ", &file), platform::kNoError);
  platform::CloseFile(host, &file);
  WriteBytes(work + "/part2.faq", "theirs");  // the directory's time moves

  bool created = true;
  ASSERT_EQ(platform::OpenOrCreateFile(host, work + "/PART2.FAQ", &file, &created),
            platform::kNoError);
  platform::CloseFile(host, &file);
  EXPECT_FALSE(created);
  ASSERT_EQ(platform::CreateFile(host, work + "/PART2.FAQ", &file), platform::kNoError);
  platform::WriteFile(host, file, "ours", 4);
  platform::CloseFile(host, &file);
  EXPECT_EQ(ReadBytes(work + "/part2.faq"), "ours");
  EXPECT_FALSE(PathExists(work + "/PART2.FAQ"));
}

TEST_F(NameCacheTest, ThePlatformsOwnLowerCaseNamesDropWhatItKnew) {
  const struct {
    const char* how;
    std::function<void(const std::string&)> make_lower;
  } cases[] = {
      {"created", [this](const std::string& d) {
         FileHandle file;
         platform::CreateFile(host, d + "/lower.txt", &file);
         platform::CloseFile(host, &file);
       }},
      {"opened or created", [this](const std::string& d) {
         FileHandle file;
         bool created = false;
         platform::OpenOrCreateFile(host, d + "/lower.txt", &file, &created);
         platform::CloseFile(host, &file);
       }},
      {"renamed to", [this](const std::string& d) {
         FileHandle file;
         platform::CreateFile(host, d + "/UPPER.TXT", &file);
         platform::CloseFile(host, &file);
         platform::RenameFile(host, d + "/UPPER.TXT", d + "/lower.txt");
       }},
      {"made as a directory",
       [this](const std::string& d) { platform::MakeDirectory(host, d + "/lower.txt"); }},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    std::string directory = dir / ("D" + std::to_string(row++));
    ASSERT_EQ(platform::MakeDirectory(host, directory), platform::kNoError);
    c.make_lower(directory);
    std::uint8_t attributes = 0;
    EXPECT_EQ(platform::GetAttributes(host, directory + "/LOWER.TXT", &attributes),
              platform::kNoError);
    EXPECT_FALSE(PathExists(directory + "/LOWER.TXT"));
  }
}

TEST_F(NameCacheTest, AFoundSpellingIsNotRecalledOnceTheNameHasGone) {
  const struct {
    const char* how;
    std::function<void(const std::string&)> remove;
  } cases[] = {
      {"deleted", [this](const std::string& d) { platform::DeleteFile(host, d + "/PROG"); }},
      {"deleted in a batch",
       [this](const std::string& d) { platform::DeleteFilesIn(host, d + "/", {"PROG"}); }},
      {"renamed",
       [this](const std::string& d) { platform::RenameFile(host, d + "/PROG", d + "/OTHER"); }},
      {"removed by a child program",
       [this](const std::string& d) {
         fs::remove(d + "/prog");
         host.names().Forget();
       }},
      {"removed by a child program that began once the directory had settled",
       [this](const std::string& d) {
         LetSettle();
         std::int64_t started = platform::internal::ChildStartClock();
         fs::remove(d + "/prog");
         host.names().AfterChild(started);
       }},
  };
  int row = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.how);
    std::string directory = dir / ("d" + std::to_string(row++));
    MakeDir(directory);
    WriteBytes(directory + "/prog", "");
    WriteBytes(directory + "/lower", "");  // no knowledge spares the scan
    ASSERT_EQ(Open(directory + "/PROG"), platform::kNoError);
    // The name goes and another spelling comes within one tick of the
    // clock, so that the directory's time does not tell: only forgetting
    // the spelling found lets the look-up find the new one.
    fs::file_time_type before = fs::last_write_time(directory);
    c.remove(directory);
    WriteBytes(directory + "/Prog", "");
    fs::last_write_time(directory, before);
    EXPECT_EQ(Open(directory + "/PROG"), platform::kNoError);
  }
}

}  // namespace
