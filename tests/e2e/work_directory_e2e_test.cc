// Whole nights of talvorn with zip around a group's work directory: a
// listing of it or of TMPPATH that breaks off with EIO, at each of the
// night's listings in turn (the expansion of the archiver's "*.*" among
// them), and entries
// in it that the program did not make (a sysop's .keep, a hook's scratch
// directory). A failed listing never packs the archive without tonight's
// FAQ while saying it did: the night ends with exit code 3 and says why,
// and the next night packs the FAQ into the archive once. Others' entries
// stay in the group's directory, under its name, night after night.
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "e2e/night_fixture.h"
#include "support/file_checks.h"

namespace {

namespace fs = std::filesystem;

class WorkDirectoryNightTest : public NightTest {
 protected:
  void SetUp() override {
    NightTest::SetUp();
    WriteBytes(home + "EXTRACT.LST", "NEWS news/ Introductions\r\n");
    WriteBytes(home + "TALVORN.CFG",
               "FAQPATH = \"" + dir / "spool" + "\";\r\nTMPPATH = \"" + dir / "tmp" +
                   "\";\r\nOUTPATH = \"" + dir / "out" +
                   "\";\r\nLOGFILE = \"TALVORN.LOG\";\r\nLOGLEVEL = 3;\r\n"
                   "MAKE4DOS = TRUE;\r\nMAKETICK = TRUE;\r\nTICKNODE = \"2:280/1\";\r\n"
                   "TICKAREA = \"FAQS\";\r\nDELFIRST = FALSE;\r\nOKVALUE = 0;\r\n"
                   "COMPRESS = \"zip -j -q\";\r\n");
  }

  // A night whose `nth` listing of `directory` breaks off.
  ProgramRun NightWithBrokenListing(const std::string& directory, int nth) {
    return Talvorn({}, {"LD_PRELOAD=" TALVORN_LISTING_FAULT_SHIM,
                        "TALVORN_TEST_EIO_DIR=" + directory,
                        "TALVORN_TEST_EIO_AT=" + std::to_string(nth),
                        "TALVORN_TEST_EIO_SEEN=" + Seen(),
                        // In a sanitized build the shim comes before the sanitizer.
                        "ASAN_OPTIONS=verify_asan_link_order=0"});
  }

  std::string Seen() { return dir / "EIO.SEEN"; }

  // The night's group done: its archive holds `faqs` and is announced with
  // its CRC-32, and TMPPATH keeps nothing of it but `kept` in its directory.
  bool Done(const std::vector<std::string>& faqs, const std::set<std::string>& kept = {}) {
    std::set<std::string> members = ZipMembers(dir / "out/NEWS.zip");
    for (const std::string& faq : faqs) {
      if (!members.contains(faq)) return false;
    }
    std::string tic = ReadBytes(dir / "out/NEWS.TIC");
    return tic.find("\r\nCRC " + Crc32Of(ReadBytes(dir / "out/NEWS.zip")) + "\r\n") !=
               std::string::npos &&
           Listing(dir / "tmp") == (kept.empty() ? std::set<std::string>{}
                                                 : std::set<std::string>{"NEWS"}) &&
           Listing(dir / "tmp/NEWS") == kept;
  }
};

// The night's listings of the work directory, or of TMPPATH, fail in turn,
// each in a night of its own from the same start. The one that expands
// "*.*" for zip starts no zip: last night's archive stays as it was,
// nothing is announced, and the line names the listing and its reason.
// TMPPATH that cannot be listed before packing packs nothing and says so.
class BrokenListingNightTest : public WorkDirectoryNightTest,
                               public ::testing::WithParamInterface<const char*> {};

TEST_P(BrokenListingNightTest, AListingThatBreaksOffNeverLosesTheFaq) {
  const std::string broken = dir / GetParam();
  const bool work_directory = broken == dir / "tmp/NEWS";
  Message(1, "news/part1", "news/part1", "first part\n");
  ASSERT_EQ(Talvorn().exit_code, 0);
  Message(2, "news/part2", "news/part2", "second part\n");
  const std::string saved = dir / "saved";
  MakeDir(saved);
  // The spool is only read; its articles keep their times.
  for (const char* part : {"home", "tmp", "out"}) {
    if (fs::exists(dir / part)) {
      fs::copy(dir / part, saved + "/" + part, fs::copy_options::recursive);
    }
  }
  const std::string last_night = ReadBytes(dir / "out/NEWS.zip");
  const std::string expansion_failed = " was not started: " + dir / "tmp/NEWS/*.*" +
                                       " cannot be listed: Input/output error";
  auto restore = [&] {
    for (const char* part : {"home", "tmp", "out"}) {
      fs::remove_all(dir / part);
      if (fs::exists(saved + "/" + part)) {
        fs::copy(saved + "/" + part, dir / part, fs::copy_options::recursive);
      }
    }
    fs::remove(Seen());
  };
  ASSERT_EQ(NightWithBrokenListing(broken, 0).exit_code, 0);  // counts the night's listings
  const int listings = Count(ReadBytes(Seen()), "open\n");
  int expansions = 0, met = 0, unlisted_tmp = 0;
  for (int nth = 1; nth <= listings; ++nth) {
    SCOPED_TRACE("EIO at listing " + std::to_string(nth) + " of " + broken);
    restore();
    const std::size_t earlier_nights = UnwrappedLog().size();
    ProgramRun run = NightWithBrokenListing(broken, nth);
    const std::string tonight = UnwrappedLog().substr(earlier_nights);
    if (Count(ReadBytes(Seen()), "EIO\n") == 0) {  // opened only to see that it is there
      EXPECT_EQ(run.exit_code, 0) << run.errors;
      continue;
    }
    ++met;
    if (run.exit_code == 0) {
      EXPECT_EQ(run.errors, "");
      EXPECT_TRUE(Done({"PART1.FAQ", "PART2.FAQ"}));
    } else {
      EXPECT_EQ(run.exit_code, 3) << run.output;
      EXPECT_NE(run.errors, "");
      // Tonight's FAQ is in the archive or still waits in TMPPATH.
      EXPECT_TRUE(ZipMembers(dir / "out/NEWS.zip").contains("PART2.FAQ") ||
                  fs::exists(dir / "tmp/NEWS/PART2.FAQ"))
          << run.errors;
    }
    if (run.errors.find(expansion_failed) != std::string::npos) {
      ++expansions;
      EXPECT_EQ(run.exit_code, 3);
      EXPECT_TRUE(run.errors.starts_with("Couldn't pack NEWS: ")) << run.errors;
      EXPECT_EQ(ReadBytes(dir / "out/NEWS.zip"), last_night);
      EXPECT_EQ(tonight.find("Packed NEWS into"), std::string::npos) << tonight;
      EXPECT_NE(tonight.find("Packed 0 groups, 1 failed, 0 left alone."), std::string::npos)
          << tonight;
      EXPECT_TRUE(fs::exists(dir / "tmp/NEWS/PART2.FAQ"));
    }

    if (run.errors.starts_with("Couldn't list the work directories in " + dir / "tmp/: ")) {
      ++unlisted_tmp;
      EXPECT_EQ(run.exit_code, 3);
      EXPECT_NE(tonight.find("Packed 0 groups, 0 failed, 0 left alone."), std::string::npos)
          << tonight;
      EXPECT_TRUE(fs::exists(dir / "tmp/NEWS/PART2.FAQ"));
    }

    // The next night, with nothing failing, packs what is left, once.
    run = Talvorn();
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_TRUE(Done({"PART1.FAQ", "PART2.FAQ"}));
    std::string descript = ReadBytes(dir / "out/DESCRIPT.ION");
    EXPECT_EQ(Count(descript, "NEWS.zip Introductions\r\n"), 1) << descript;
  }
  EXPECT_GT(met, 2);
  EXPECT_EQ(expansions, work_directory ? 1 : 0);
  EXPECT_EQ(unlisted_tmp, work_directory ? 0 : 1);
  std::cout << listings << " listings of " << broken << " in the night, " << met
            << " of them read\n";
}

INSTANTIATE_TEST_SUITE_P(Directories, BrokenListingNightTest,
                         ::testing::Values("tmp/NEWS", "tmp"),
                         [](const ::testing::TestParamInfo<const char*>& directory) {
                           return std::string(directory.index == 0 ? "WorkDirectory" : "TmpPath");
                         });

// Others' entries in a group's work directory stay there, under the
// group's own name, with one level-2 line on the night that packs it; the
// next night files into it and packs as before, and a night with nothing
// to pack passes it over in silence.
TEST_F(WorkDirectoryNightTest, OthersEntriesStayInTheGroupsDirectory) {
  MakeDir(dir / "tmp/NEWS/scratch");
  WriteBytes(dir / "tmp/NEWS/.keep", "");
  WriteBytes(dir / "tmp/NEWS/scratch/notes", "the hook's");
  const std::set<std::string> kept = {".keep", "scratch"};
  const std::string left = "Left in " + dir / "tmp/NEWS" + " what Talvorn did not make: ";

  Message(1, "news/part1", "news/part1", "first part\n");
  ProgramRun run = Talvorn();
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_TRUE(Done({"PART1.FAQ"}, kept));
  EXPECT_EQ(ReadBytes(dir / "tmp/NEWS/scratch/notes"), "the hook's");
  std::set<std::string> members = ZipMembers(dir / "out/NEWS.zip");
  EXPECT_FALSE(members.contains(".keep"));
  EXPECT_FALSE(members.contains("notes"));
  std::string log = UnwrappedLog();
  EXPECT_EQ(Count(log, left), 1) << log;
  EXPECT_NE(log.find("Packed NEWS into NEWS.zip"), std::string::npos) << log;

  Message(2, "news/part2", "news/part2", "second part\n");
  run = Talvorn();
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_TRUE(Done({"PART1.FAQ", "PART2.FAQ"}, kept));
  EXPECT_EQ(Count(UnwrappedLog(), left), 2);

  run = Talvorn();  // nothing new
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_EQ(Listing(dir / "tmp/NEWS"), kept);
  log = UnwrappedLog();
  EXPECT_EQ(Count(log, left), 2) << log;
  EXPECT_EQ(Count(log, "Packed 0 groups, 0 failed, 0 left alone."), 1) << log;
  EXPECT_EQ(log.find("!NEWS.DEL"), std::string::npos) << log;
}

}  // namespace
