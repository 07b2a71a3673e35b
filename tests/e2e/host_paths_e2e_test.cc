// Whole runs with real zip where a DOS width, a blank or a spool's own
// ways must not change what is run, read or written: a home, TMPPATH and
// OUTPATH of 100 characters with a blank in each, a group of 9 letters,
// paths just past the old widths, LOGFILE as the host spells it, an
// article still being written, one that cannot be read, and a home found
// without TALVORN. Each night's archive is checked with unzip -Z1, its TIC
// file's File and CRC lines against the archive on disk (CRC by zlib), and
// nothing may be written outside the home, TMPPATH and OUTPATH.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "e2e/night_fixture.h"
#include "support/file_checks.h"

namespace {

namespace fs = std::filesystem;

// `base` with a blank in it, lengthened with "x" to `length` characters.
std::string PathOfLength(const std::string& base, std::size_t length) {
  std::string path = base;
  if (path.size() < length) path += std::string(length - path.size(), 'x');
  return path;
}

// What is under a directory: each path with its size and time of change.
using Snapshot = std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>>;

Snapshot Take(const std::string& root) {
  Snapshot snapshot;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    std::error_code ignored;
    std::uintmax_t size = entry.is_regular_file() ? entry.file_size(ignored) : 0;
    snapshot[entry.path().string()] = {size, entry.last_write_time(ignored)};
  }
  return snapshot;
}

// The paths are each test's own: the home, TMPPATH and OUTPATH it sets,
// the spool without its "/".
class HostPathsRunTest : public NightTest {
 protected:
  void SetUp() override {
    root = dir.path();
    cwd = root + "cwd";
    spool = root + "spool";
    MakeDir(cwd);
    MakeDir(spool);
  }

  // A night's configuration in `home`: the three paths as given, zip, TIC
  // files and description entries.
  void Configure(const std::string& extra = "") {
    fs::create_directories(home);
    WriteBytes(home + "/TALVORN.CFG",
               "FAQPATH = \"" + spool + "\";\r\nTMPPATH = \"" + tmp + "\";\r\nOUTPATH = \"" + out +
                   "\";\r\nLOGFILE = \"" + logfile + "\";\r\nLOGLEVEL = 3;\r\nMAKE4DOS = TRUE;\r\n"
                   "MAKEDIZ = TRUE;\r\nMAKETICK = TRUE;\r\nTICKNODE = \"2:280/1027\";\r\n"
                   "TICKAREA = \"FAQS\";\r\nCOMPRESS = \"zip -j -q\";\r\n" + extra);
    WriteBytes(home + "/EXTRACT.LST", extract_list);
  }

  void Article(int number, const std::string& archive_name, const std::string& body) {
    WriteArticle(spool + "/" + std::to_string(number),
                 FaqPosting(archive_name, "About " + archive_name, body));
  }

  void BeforeRun() override { before = Take(root); }

  // Every path the run added or changed lies in one of `allowed`, or is a
  // directory on the way to one (made for it, or changed by its making).
  void ExpectNothingWrittenOutside(const std::vector<std::string>& allowed) {
    for (const auto& [path, state] : Take(root)) {
      auto was = before.find(path);
      if (was != before.end() && was->second == state) continue;
      bool inside = false;
      for (const std::string& place : allowed) {
        std::string prefix = place.ends_with('/') ? place : place + "/";
        inside = inside || path.starts_with(prefix) || path + "/" == prefix ||
                 (fs::is_directory(path) && prefix.starts_with(path + "/"));
      }
      EXPECT_TRUE(inside) << "written outside the home, TMPPATH and OUTPATH: " << path;
    }
  }

  std::vector<std::string> ZipMembers(const std::string& archive) {
    ProgramRun run = RunBuiltProgram("unzip", {"-Z1", archive}, cwd);
    EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
    std::vector<std::string> members;
    for (std::size_t at = 0; at < run.output.size();) {
      std::size_t end = run.output.find('\n', at);
      members.push_back(run.output.substr(at, end - at));
      at = end == std::string::npos ? run.output.size() : end + 1;
    }
    std::sort(members.begin(), members.end());
    return members;
  }

  // `group`'s archive in `directory`: its members, and its TIC file naming
  // it with the CRC of its bytes.
  void ExpectAnnounced(const std::string& directory, const std::string& group,
                       const std::vector<std::string>& members) {
    std::string archive = directory + "/" + group + ".zip";
    ASSERT_TRUE(fs::is_regular_file(archive)) << archive;
    EXPECT_EQ(ZipMembers(archive), members);
    std::string tic = ReadBytes(directory + "/" + group + ".TIC");
    EXPECT_TRUE(Has(tic, "\r\nFile " + group + ".zip\r\n")) << tic;
    EXPECT_TRUE(Has(tic, "\r\nCRC " + Crc32Of(ReadBytes(archive)) + "\r\n")) << tic;
    std::string descript = ReadBytes(directory + "/DESCRIPT.ION");
    EXPECT_TRUE(Has(descript, group + ".zip ")) << descript;
  }

  std::string root, tmp, out;
  std::string logfile = "TALVORN.LOG";
  std::string extract_list = "NEWS news/ Introductions\r\nDOGSBREED rec/pets/dogs/ Dog breeds\r\n";
  Snapshot before;
};

const std::vector<std::string> kNewsMembers = {"CONTENTS.LST", "DESCRIPT.ION", "FILE_ID.DIZ",
                                               "PART1.FAQ"};

// Every path holding a blank reaches zip as one argument; the group of 9
// letters is named as its archive is on disk.
TEST_F(HostPathsRunTest, HundredCharacterPathsWithBlanksAndANineLetterGroup) {
  home = PathOfLength(root + "My BBS home", 100);
  tmp = PathOfLength(root + "My BBS tmp", 100);
  out = PathOfLength(root + "My BBS out", 100);
  Configure();
  Article(1, "news/part1", "Intro.\n");
  Article(2, "rec/pets/dogs/breeds", "Dogs.\n");
  ProgramRun run = Talvorn();
  EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
  EXPECT_EQ(run.errors, "");
  ExpectAnnounced(out, "NEWS", kNewsMembers);
  ExpectAnnounced(out, "DOGSBREED",
                  {"BREEDS.FAQ", "CONTENTS.LST", "DESCRIPT.ION", "FILE_ID.DIZ"});
  EXPECT_FALSE(fs::exists(tmp + "/NEWS"));
  EXPECT_FALSE(fs::exists(root + "My.zip"));
  ExpectNothingWrittenOutside({home, tmp, out});
}

// DOFAQS.BAT, run through the shipped talvorn-command, gets its four
// parameters each as one word when they hold blanks: it copies the home's
// BBSAD.TXT into the work directory, and zip packs it.
TEST_F(HostPathsRunTest, DofaqsGetsItsFourParametersWithBlanksWhole) {
  home = root + "My BBS/home";
  tmp = root + "My BBS/tmp";
  out = root + "My BBS/out";
  Configure();
  WriteBytes(home + "/BBSAD.TXT", "Call My BBS!\r\n");
  WriteBytes(home + "/DOFAQS.BAT", "cp \"$4BBSAD.TXT\" \"$1$2/\" && test -d \"$3\"\n");
  Article(1, "news/part1", "Intro.\n");
  ProgramRun run = Talvorn({}, {"COMSPEC=" + BuiltProgram("talvorn-command")});
  EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
  EXPECT_FALSE(Has(ReadBytes(home + "/TALVORN.LOG"), "DOFAQS")) << ReadBytes(home + "/TALVORN.LOG");
  ExpectAnnounced(out, "NEWS",
                  {"BBSAD.TXT", "CONTENTS.LST", "DESCRIPT.ION", "FILE_ID.DIZ", "PART1.FAQ"});
  ExpectNothingWrittenOutside({home, tmp, out});
}

// Paths just past the old widths, each used whole: an OUTPATH and a TMPPATH
// of 83 characters with a "/" at 79 (cut, they named their parents, where
// the operator's own file lies), a PATH= of 140, components longer than
// 12, and LOGFILE as the host spells it.
TEST_F(HostPathsRunTest, PathsPastTheOldWidthsAreUsedWhole) {
  std::string out_parent = PathOfLength(root + "outparent", 78);
  std::string tmp_parent = PathOfLength(root + "tmpparent", 78);
  out = out_parent + "/OUTD";
  tmp = tmp_parent + "/TMPD";
  ASSERT_EQ(out.size(), 83u);
  ASSERT_EQ(out[78], '/');
  MakeDir(out_parent);
  MakeDir(tmp_parent);
  WriteBytes(tmp_parent + "/MINE.TXT", "the operator's\n");
  std::string areas = PathOfLength(root + "LONGDIRECTORYNAME/areas", 140);
  home = root + "home";
  extract_list = "[PATH=" + areas + "]\r\nDOGSBREED rec/pets/dogs/ Dog breeds\r\n[PATH=" + out +
                 "]\r\nNEWS news/ Introductions\r\n";
  std::string log = home + "/logs/night.log";
  logfile = "talvorn-nightly.log";
  Configure();
  Article(1, "news/part1", "Intro.\n");
  Article(2, "rec/pets/dogs/breeds", "Dogs.\n");
  ProgramRun run = Talvorn();
  EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
  ExpectAnnounced(out, "NEWS", kNewsMembers);
  ExpectAnnounced(areas, "DOGSBREED",
                  {"BREEDS.FAQ", "CONTENTS.LST", "DESCRIPT.ION", "FILE_ID.DIZ"});
  EXPECT_FALSE(fs::exists(root + "LONGDIRECTOR"));
  EXPECT_EQ(ReadBytes(tmp_parent + "/MINE.TXT"), "the operator's\n");
  EXPECT_FALSE(fs::exists(out_parent + "/NEWS.zip"));
  EXPECT_TRUE(Has(ReadBytes(home + "/talvorn-nightly.log"), "news/part1")) << run.output;
  EXPECT_TRUE(Has(ReadBytes(home + "/TALVORN.CFG"), "\"talvorn-nightly.log\""));
  ExpectNothingWrittenOutside({home, tmp, out, areas});

  // An absolute LOGFILE is that file.
  fs::create_directories(home + "/logs");
  logfile = log;
  Configure();
  run = Talvorn();
  EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
  EXPECT_TRUE(Has(ReadBytes(log), "Checked 2 files.")) << run.output;
}

// A 260-character OUTPATH keeps its closing quote: read whole, shown whole
// in the archiver's argument text, and written back whole.
TEST_F(HostPathsRunTest, ALongOutpathIsReadAndWrittenBackWhole) {
  home = root + "home";
  tmp = root + "tmp";
  std::string parent = PathOfLength(root + "a", 200);
  out = parent + "/" + std::string(259 - parent.size(), 'o');
  ASSERT_EQ(out.size(), 260u);
  Configure();
  Article(1, "news/part1", "Intro.\n");
  ProgramRun run = Talvorn({"-Report"});
  EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
  EXPECT_TRUE(Has(run.output, " " + out + "/NEWS " + tmp + "/NEWS/*.*")) << run.output;
  run = Talvorn({"-NoClean"});
  EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
  EXPECT_TRUE(fs::is_directory(out));
  EXPECT_TRUE(Has(ReadBytes(home + "/TALVORN.CFG"), "\"" + out + "\"")) << run.output;
  ExpectNothingWrittenOutside({home, tmp, out});

  // Packing it: the archiver gets the whole path, or does not run at all;
  // its archive never lands anywhere else.
  run = Talvorn();
  if (fs::exists(out + "/NEWS.zip")) {
    ExpectAnnounced(out, "NEWS", kNewsMembers);
  } else {
    EXPECT_TRUE(fs::exists(tmp + "/NEWS/PART1.FAQ"));  // kept for a later run
  }
  ExpectNothingWrittenOutside({home, tmp, out});
}

// An article still being written waits, with every later one, for a run
// that finds it settled; then the night is done with one announcement.
TEST_F(HostPathsRunTest, AGrowingArticleWaitsForTheNextRun) {
  home = root + "home";
  tmp = root + "tmp";
  out = root + "out";
  Configure();
  Article(1, "news/part1", "Intro.\n");
  WriteBytes(spool + "/2", "From: poster@example.org\nSubject: About breeds\n"
                           "Archive-name: rec/pets/dogs/breeds\n\nThe first 4 of 31 lines\n");
  Article(3, "news/part3", "Later.\n");
  ProgramRun run = Talvorn();
  EXPECT_EQ(run.exit_code, 3) << run.output << run.errors;
  std::string log = ReadBytes(home + "/TALVORN.LOG");
  EXPECT_TRUE(Has(log, "Holding back ")) << log;
  // Nothing is packed while an article waits: the next night packs NEWS
  // whole, once.
  EXPECT_TRUE(Has(run.errors, "No group is packed this run: an article was held back")) << run.errors;
  EXPECT_FALSE(fs::exists(out + "/NEWS.zip"));
  EXPECT_FALSE(fs::exists(tmp + "/NEWS/PART3.FAQ"));
  EXPECT_FALSE(fs::exists(out + "/DOGSBREED.zip"));
  EXPECT_TRUE(Has(ReadBytes(home + "/TALVORN.CFG"), "LASTCHECK   = 1;"));

  // Written in full and settled, it is read by the next run.
  WriteArticle(spool + "/2", "From: poster@example.org\nSubject: About breeds\n"
                             "Archive-name: rec/pets/dogs/breeds\n\nAll 31 lines\n");
  run = Talvorn();
  EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
  ExpectAnnounced(out, "DOGSBREED",
                  {"BREEDS.FAQ", "CONTENTS.LST", "DESCRIPT.ION", "FILE_ID.DIZ"});
  EXPECT_EQ(ZipMembers(out + "/NEWS.zip"),
            (std::vector<std::string>{"CONTENTS.LST", "DESCRIPT.ION", "FILE_ID.DIZ",
                                      "PART1.FAQ", "PART3.FAQ"}));
  EXPECT_TRUE(Has(ReadBytes(home + "/TALVORN.CFG"), "LASTCHECK   = 3;"));
  ExpectNothingWrittenOutside({home, tmp, out});
}

// A directory where article 2 should be fails for root too: it is named in
// the log with the host's reason, LASTCHECK stays below it, and the night
// is not complete; nothing after it is filed, and nothing is packed.
TEST_F(HostPathsRunTest, AnUnreadableArticleIsNamedAndHeldBack) {
  home = root + "home";
  tmp = root + "tmp";
  out = root + "out";
  Configure();
  Article(1, "news/part1", "Intro.\n");
  MakeDir(spool + "/2");
  Article(3, "news/part3", "Later.\n");
  ProgramRun run = Talvorn();
  EXPECT_EQ(run.exit_code, 3) << run.output << run.errors;
  std::string log = ReadBytes(home + "/TALVORN.LOG");
  EXPECT_TRUE(Has(log, "Couldn't read " + spool + "/2: Is a directory;")) << log;
  EXPECT_TRUE(Has(ReadBytes(home + "/TALVORN.CFG"), "LASTCHECK   = 1;"));
  EXPECT_TRUE(fs::exists(tmp + "/NEWS/PART1.FAQ"));
  EXPECT_FALSE(fs::exists(tmp + "/NEWS/PART3.FAQ"));
  EXPECT_FALSE(fs::exists(out + "/NEWS.zip"));
  ExpectNothingWrittenOutside({home, tmp, out});
}

// Without TALVORN, the program's own directory is the home when its
// configuration is there, and the night runs from it.
TEST_F(HostPathsRunTest, WithoutTalvornTheProgramsDirectoryWithItsConfigurationIsTheHome) {
  home = root + "My BBS bin";
  tmp = root + "tmp";
  out = root + "out";
  Configure();
  fs::copy_file(BuiltProgram("talvorn"), home + "/talvorn");
  Article(1, "news/part1", "Intro.\n");
  ProgramRun run = Talvorn({}, {"-TALVORN"}, home + "/talvorn");
  EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
  ExpectAnnounced(out, "NEWS", kNewsMembers);
  EXPECT_TRUE(fs::exists(home + "/TALVORN.LOG"));
  ExpectNothingWrittenOutside({home, tmp, out});
}

}  // namespace
