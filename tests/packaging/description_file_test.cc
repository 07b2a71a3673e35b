// The output directory's DESCRIPT.ION kept true: a file's line replaced in
// its place and never doubled, the sysop's lines byte for byte whatever
// their line ends, and, under a fault or a crash at any call, either the
// old file or the new one.
#include "packaging/description_file.h"

#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "packaging_fixture.h"

namespace {

using platform::testing::Operation;

class DescriptionFileTest : public PackagingTest {
 protected:
  std::string File() { return Out("DESCRIPT.ION"); }
  bool Set(const std::vector<DescriptionEntry>& entries) {
    return !SetDescriptions(host, File(), entries).failed();
  }
};

const std::vector<DescriptionEntry> kNewsEntries = {
    {"NEWS.ZIP", "Introductions, night 2"}, {"NEWS.TIC", "TIC-file for NEWS.ZIP"}};

TEST_F(DescriptionFileTest, EachNameHasOneLineWithTheNewestDescription) {
  struct Case {
    const char* name;
    std::string before, after;
  } cases[] = {
      {"missing file", "",
       "NEWS.ZIP Introductions, night 2\r\nNEWS.TIC TIC-file for NEWS.ZIP\r\n"},
      {"replaced in place, other lines kept",
       "README.TXT Read me first\r\nnews.zip Introductions\r\nBBS.LST \xB3 list\n"
       "NEWS.TIC TIC-file for NEWS.ZIP\r\n",
       "README.TXT Read me first\r\nNEWS.ZIP Introductions, night 2\r\nBBS.LST \xB3 list\n"
       "NEWS.TIC TIC-file for NEWS.ZIP\r\n"},
      {"doubled lines of earlier nights dropped",
       "NEWS.ZIP old\r\nNEWS.TIC TIC-file for NEWS.ZIP\r\nNEWS.ZIP older\r\n"
       "NEWS.TIC TIC-file for NEWS.ZIP\r\n",
       "NEWS.ZIP Introductions, night 2\r\nNEWS.TIC TIC-file for NEWS.ZIP\r\n"},
      {"a line end of its own kept; a name only begins a line",
       "NEWS.ZIP old\nNEWS.ZIPPED not ours\r\nX.TXT about NEWS.ZIP\r\n",
       "NEWS.ZIP Introductions, night 2\nNEWS.ZIPPED not ours\r\nX.TXT about NEWS.ZIP\r\n"
       "NEWS.TIC TIC-file for NEWS.ZIP\r\n"},
      {"quoted and TAB-ended names", "\"news.zip\" old\r\nNEWS.TIC\told\r\n",
       "NEWS.ZIP Introductions, night 2\r\nNEWS.TIC TIC-file for NEWS.ZIP\r\n"},
      {"last line without its end", "A.TXT a",
       "A.TXT a\r\nNEWS.ZIP Introductions, night 2\r\nNEWS.TIC TIC-file for NEWS.ZIP\r\n"},
      {"a closing Ctrl-Z goes as an append cuts it", "A.TXT a\r\n\x1A",
       "A.TXT a\r\nNEWS.ZIP Introductions, night 2\r\nNEWS.TIC TIC-file for NEWS.ZIP\r\n"},
      {"an LF-only file stays LF-only",
       "README.TXT Read me first\nnews.zip old\nBBS.LST list",
       "README.TXT Read me first\nNEWS.ZIP Introductions, night 2\nBBS.LST list\n"
       "NEWS.TIC TIC-file for NEWS.ZIP\n"},
      {"an LF-only file with a closing Ctrl-Z", "A.TXT a\n\x1A",
       "A.TXT a\nNEWS.ZIP Introductions, night 2\nNEWS.TIC TIC-file for NEWS.ZIP\n"},
      {"nothing appended: the Ctrl-Z stays",
       "NEWS.ZIP old\r\nNEWS.TIC old\r\n\x1A",
       "NEWS.ZIP Introductions, night 2\r\nNEWS.TIC TIC-file for NEWS.ZIP\r\n\x1A"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(File());
    if (!c.before.empty()) WriteBytes(File(), c.before);
    EXPECT_TRUE(Set(kNewsEntries));
    EXPECT_EQ(ReadBytes(File()), c.after);
    EXPECT_EQ(Listing(dir / "out"), (std::set<std::string>{"DESCRIPT.ION"}));
  }
}

TEST_F(DescriptionFileTest, AReadOnlyFileStaysAsItWas) {
  WriteBytes(File(), "NEWS.ZIP old\r\n");
  platform::SetReadOnly(host, File(), true);
  EXPECT_FALSE(Set(kNewsEntries));
  EXPECT_EQ(ReadBytes(File()), "NEWS.ZIP old\r\n");
  EXPECT_EQ(Listing(dir / "out"), (std::set<std::string>{"DESCRIPT.ION"}));
}

// What a crash left under the temporary name is taken over and gone once
// the next rewrite is in place.
TEST_F(DescriptionFileTest, ATemporaryLeftByACrashIsTakenOver) {
  WriteBytes(Out("!DESCRIP.$$$"), "half of an earlier rewrite");
  EXPECT_TRUE(Set(kNewsEntries));
  EXPECT_EQ(Listing(dir / "out"), (std::set<std::string>{"DESCRIPT.ION"}));
}

const char kOld[] = "README.TXT Read me first\r\nNEWS.ZIP Introductions\r\n"
                    "NEWS.TIC TIC-file for NEWS.ZIP\r\nDOS.ZIP DOS\r\n";
const char kNew[] = "README.TXT Read me first\r\nNEWS.ZIP Introductions, night 2\r\n"
                    "NEWS.TIC TIC-file for NEWS.ZIP\r\nDOS.ZIP DOS\r\n";

TEST_F(DescriptionFileTest, AFaultAtAnyCallLeavesTheOldFileOrTheNew) {
  WriteBytes(File(), kOld);
  ASSERT_TRUE(Set(kNewsEntries));
  int calls = platform::testing::FaultableCalls(host);
  ASSERT_GT(calls, 5);
  for (int nth = 1; nth <= calls + 1; ++nth) {
    SCOPED_TRACE(nth);
    platform::testing::ResetAll(host);
    WriteBytes(File(), kOld);
    platform::testing::InjectFaultAt(host, nth, platform::kWriteFault);
    bool written = Set(kNewsEntries);
    platform::testing::ResetAll(host);
    std::string now = ReadBytes(File());
    EXPECT_TRUE(now == kOld || now == kNew) << now;
    if (now == kOld) {
      EXPECT_FALSE(written);
    }
    EXPECT_EQ(Listing(dir / "out"), (std::set<std::string>{"DESCRIPT.ION"}));
  }
}

TEST_F(DescriptionFileTest, ACrashAtAnyCallLeavesTheOldFileOrTheNew) {
  int nth = 1;
  for (;; ++nth) {
    SCOPED_TRACE(nth);
    platform::testing::ResetAll(host);
    for (const std::string& name : Listing(dir / "out")) std::filesystem::remove(Out(name));
    WriteBytes(File(), kOld);
    pid_t child = ::fork();
    if (child == 0) {
      platform::testing::InjectCrash(host, nth);
      Set(kNewsEntries);
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    std::string now = ReadBytes(File());
    EXPECT_TRUE(now == kOld || now == kNew) << now;
    if (WEXITSTATUS(status) != platform::testing::kCrashExitCode) break;
    // The next night's write, after whatever the crash left, is whole.
    ASSERT_TRUE(Set(kNewsEntries));
    EXPECT_EQ(ReadBytes(File()), kNew);
  }
  EXPECT_GT(nth, 5);  // the loop went through the whole rewrite
}

}  // namespace
