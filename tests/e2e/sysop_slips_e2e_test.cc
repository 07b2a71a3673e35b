// Whole runs of talvorn and of talvorn -Check on the slips a sysop makes
// and does not see: an invisible line, a mistyped settings line, a device
// name for a group, a byte-order mark, a no-break space, a Ctrl-Z in the
// middle, a TICKNODE without its zone, a spool that is not there. Both say
// the same words with the file and the line; the run refuses what -Check
// calls an error before it changes anything it would get wrong.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/night_fixture.h"
#include "support/file_checks.h"

namespace {

const char kConfig[] =
    "FAQPATH     = \"spool\";\r\n"
    "TMPPATH     = \"work\";\r\n"
    "OUTPATH     = \"out\";\r\n"
    "LASTCHECK   = 0;\r\n"
    "LOGFILE     = \"TALVORN.LOG\";\r\n"
    "LOGLEVEL    = 3;\r\n"
    "UNKNOWN     = \"UNKNOWN.LST\";\r\n"
    "COMPRESS    = \"zip -j -q\";\r\n"
    "MAKETICK    = TRUE;\r\n"
    "TICKAREA    = \"FAQS\";\r\n"
    "TICKNODE    = \"2:280/1027\";\r\n"
    "TICKPW      = \"demo\";\r\n";

class SysopSlipsTest : public NightTest {
 protected:
  void SetUp() override {
    NightTest::SetUp();
    WriteArticle(dir / "spool/1",
                 "Subject: Dogs FAQ\r\nArchive-name: pets/dogs\r\n\r\nWoof.\r\n");
    WriteArticle(dir / "spool/2",
                 "Subject: Space FAQ\r\nArchive-name: space/intro\r\n\r\nUp.\r\n");
  }

  // A fresh night: the home's own files and nothing the last one made.
  void Fresh(const std::string& config, const std::string& list) {
    for (const char* made : {"work", "out"}) std::filesystem::remove_all(dir / made);
    for (const char* made : {"TALVORN.LOG", "ERROR.LOG", "UNKNOWN.LST", "TALVORN.BAK"}) {
      std::filesystem::remove(home + made);
    }
    WriteBytes(home + "TALVORN.CFG", config);
    WriteBytes(home + "EXTRACT.LST", list);
  }

};

// Each slip of EXTRACT.LST is found by -Check and said by the run in the
// same words on its line; the run goes on without a refused line, packs
// no group that comes after a refused settings line, and ends with 3.
TEST_F(SysopSlipsTest, EveryListSlipIsSaidAlikeByCheckAndTheRun) {
  struct {
    const char* name;
    std::string list;
    int line;             // of the finding; 0 for none
    const char* finding;  // after "EXTRACT.LST:line: "
    bool error;
    int exit_code;        // of the run
    const char* space;    // the group the space FAQ is packed in; "held" in work/SPACE;
                          // "unknown" in UNKNOWN.LST; "waits" in the spool, and with it
                          // the packing of every group
  } cases[] = {
      {"a line of blanks and tabs is an empty line",
       "PETS pets/ About pets\r\n \t \r\nSPACE space/ About space\r\n", 0, "", false, 0,
       "SPACE"},
      {"a byte-order mark is no part of the first line",
       "\xEF\xBB\xBF" "SPACE space/ About space\r\nPETS pets/ About pets\r\n", 0, "", false, 0,
       "SPACE"},
      {"a blank after \"[\"", "PETS pets/ About pets\r\n[ TICKAREA=SPACEFAQ]\r\nSPACE space/ x\r\n",
       2,
       "the settings line has a blank after \"[\": expected [KEY=value] with the key TICKAREA "
       "right after the \"[\"; the line is not used, and no group whose first line follows it "
       "is packed until it is mended",
       true, 3, "held"},
      {"an unknown key",
       "PETS pets/ About pets\r\n[TICKERAREA=SPACEFAQ]\r\nSPACE space/ x\r\n", 2,
       "unknown key \"TICKERAREA\" in a settings line; the nearest known key is TICKAREA, and "
       "the keys are PATH, TICKAREA, TICKNODE and TICKPW; the line is not used",
       true, 3, "held"},
      {"no \"=\"", "PETS pets/ About pets\r\n[TICKAREA SPACEFAQ]\r\nSPACE space/ x\r\n", 2,
       "the settings line [TICKAREA has no \"=\": expected [KEY=value]; the line is not used",
       true, 3, "held"},
      {"a node address without its zone",
       "PETS pets/ About pets\r\n[TICKNODE=280/1027]\r\nSPACE space/ x\r\n", 2,
       "the [TICKNODE=] value \"280/1027\" is no node address; expected zone:net/node or "
       "zone:net/node.point; the line is not used",
       true, 3, "held"},
      {"a DOS device name", "PETS pets/ About pets\r\ncon space/ About space\r\n", 2,
       "the group word CON is a DOS device name: DOS opens the device for CON.zip, so no caller "
       "could download it; expected another name; the line is not used",
       true, 3, "waits"},
      {"a line behind a catch-all", "PETS pets/ About pets\r\nMISC\r\nSPACE space/ x\r\n", 3,
       "this line never matches: line 2 matches every name", false, 0, "MISC"},
      {"a Ctrl-Z in the middle",
       "PETS pets/ About pets\r\n\x1A\r\nSPACE space/ About space\r\n", 2,
       "a Ctrl-Z <0x1A> ends the list here, but text follows it; the lines after it are not "
       "used: expected only blanks and line ends after a Ctrl-Z",
       true, 3, "unknown"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh(kConfig, c.list);
    std::string where = home + "EXTRACT.LST:" + std::to_string(c.line) + ": ";
    ProgramRun check = Talvorn({"-Check"});
    EXPECT_EQ(check.exit_code, c.error ? 2 : 0) << check.output;
    if (c.line > 0) {
      EXPECT_TRUE(Has(check.output, where + (c.error ? "error: " : "warning: ") + c.finding))
          << check.output;
    } else {
      EXPECT_FALSE(Has(check.output, "EXTRACT.LST")) << check.output;
    }

    ProgramRun run = Talvorn({});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output << run.errors;
    if (c.line > 0) {
      EXPECT_TRUE(Has(run.errors, where + c.finding)) << run.errors;
    } else {
      EXPECT_EQ(run.errors, "");
    }
    std::string space = c.space;
    std::set<std::string> packed;
    if (space != "waits") packed = {"PETS.TIC", "PETS.zip"};
    if (space != "held" && space != "unknown" && space != "waits") {
      packed.insert({space + ".TIC", space + ".zip"});
    }
    EXPECT_EQ(Listing(dir / "out"), packed);
    EXPECT_EQ(PathExists(dir / "work/SPACE/INTRO.FAQ"), space == "held");
    EXPECT_EQ(Has(Read("UNKNOWN.LST"), "space/intro"), space == "unknown");
    EXPECT_FALSE(PathExists(dir / "work/CON"));
    if (space == "waits") {
      // Filed once the line is mended, with nothing lost meanwhile.
      EXPECT_TRUE(Has(Read("TALVORN.CFG"), "LASTCHECK   = 1;"));
      continue;
    }
    // The group before the slip is packed as it would be without it.
    EXPECT_TRUE(Has(ReadBytes(dir / "out/PETS.TIC"), "Area FAQS\r\n"));
    EXPECT_TRUE(Has(Read("TALVORN.CFG"), "LASTCHECK   = 2;"));
  }
}

// A group behind a refused settings line waits in its work directory, is
// never announced in the area the line did not set, and is packed whole
// with the right area on the first night after the sysop mends the line.
TEST_F(SysopSlipsTest, AGroupBehindARefusedSettingsLineWaitsUntilTheLineIsMended) {
  const std::string slip = "PETS pets/ About pets\r\n[TICKERAREA=SPACEFAQ]\r\nSPACE space/ Up\r\n";
  Fresh(kConfig, slip);
  ProgramRun night = Talvorn({});
  EXPECT_EQ(night.exit_code, 3);
  EXPECT_TRUE(Has(night.errors, "Not packed: SPACE comes after the refused line " + home +
                                    "EXTRACT.LST:2; it is packed once that line is mended."))
      << night.errors;
  EXPECT_TRUE(PathExists(dir / "work/SPACE/INTRO.FAQ"));
  EXPECT_FALSE(PathExists(dir / "out/SPACE.TIC"));
  ProgramRun report = Talvorn({"-Report"});
  EXPECT_TRUE(Has(report.output, "group\tSPACE\theld\t" + home + "EXTRACT.LST:2\t"))
      << report.output;

  WriteBytes(home + "EXTRACT.LST", Replaced(slip, "TICKERAREA", "TICKAREA"));
  WriteArticle(dir / "spool/3", "Subject: Moon FAQ\r\nArchive-name: space/moon\r\n\r\nUp.\r\n");
  ProgramRun mended = Talvorn({});
  EXPECT_EQ(mended.exit_code, 0) << mended.errors;
  EXPECT_EQ(mended.errors, "");
  EXPECT_TRUE(Has(ReadBytes(dir / "out/SPACE.TIC"), "Area SPACEFAQ\r\n"));
  EXPECT_FALSE(PathExists(dir / "work/SPACE"));
  EXPECT_TRUE(Has(Read("TALVORN.LOG"), "Packed SPACE into SPACE.zip: 3 files"))
      << Read("TALVORN.LOG");
}

// Each slip of TALVORN.CFG is an error to -Check and refused by the run in
// the same words on its line, with exit code 2, before anything is made.
// What the sysop sees is what is read: a byte-order mark is no slip.
TEST_F(SysopSlipsTest, EveryConfigurationSlipIsSaidAlikeByCheckAndTheRun) {
  struct {
    const char* name;
    std::string config;
    int line;  // 0 for a configuration that is used
    const char* problem;
  } cases[] = {
      {"a node address without its zone",
       Replaced(kConfig, "\"2:280/1027\"", "\"280/1027\""), 11,
       "TICKNODE \"280/1027\" is no node address; expected zone:net/node or zone:net/node.point"},
      {"a node address with a trailing blank",
       Replaced(kConfig, "\"2:280/1027\"", "\"2:280/1027 \""), 11,
       "TICKNODE \"2:280/1027 \" is no node address; expected zone:net/node or "
       "zone:net/node.point"},
      {"a no-break space after a key",
       Replaced(kConfig, "LOGLEVEL    =", "LOGLEVEL\xC2\xA0=" ), 6,
       "unknown key LOGLEVEL<U+00A0>; the nearest known key is LOGLEVEL"},
      {"a Ctrl-Z in the middle", Replaced(kConfig, "COMPRESS", "\x1A\r\nCOMPRESS"), 8,
       "a Ctrl-Z <0x1A> ends the data here, but text follows it that would not be read; "
       "expected only blanks and line ends after a Ctrl-Z"},
      {"a byte-order mark, as a Windows editor saves it", "\xEF\xBB\xBF" + std::string(kConfig),
       0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh(c.config, "PETS pets/ About pets\r\nSPACE space/ About space\r\n");
    std::string where = home + "TALVORN.CFG:" + std::to_string(c.line) + ": ";
    ProgramRun check = Talvorn({"-Check"});
    EXPECT_EQ(check.exit_code, c.line > 0 ? 2 : 0) << check.output;
    if (c.line > 0) {
      EXPECT_TRUE(Has(check.output, where + "error: " + c.problem)) << check.output;
    }
    ProgramRun run = Talvorn({});
    if (c.line == 0) {
      EXPECT_EQ(run.exit_code, 0) << run.errors;
      EXPECT_EQ(run.errors, "");
      EXPECT_EQ(Listing(dir / "out"),
                (std::set<std::string>{"PETS.TIC", "PETS.zip", "SPACE.TIC", "SPACE.zip"}));
      // The write-back keeps the mark and every other byte but LASTCHECK.
      EXPECT_EQ(Read("TALVORN.CFG"), Replaced(c.config, "LASTCHECK   = 0;", "LASTCHECK   = 2;"));
      continue;
    }
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.errors, where + c.problem + "\n");
    EXPECT_TRUE(Has(Read("ERROR.LOG"), "TALVORN.CFG:" + std::to_string(c.line) + ": "));
    EXPECT_EQ(Read("TALVORN.CFG"), c.config);
    EXPECT_FALSE(PathExists(dir / "work"));
    EXPECT_FALSE(PathExists(dir / "out"));
    EXPECT_FALSE(PathExists(home + "TALVORN.LOG"));
  }
}

// A run that cannot start says which path it could not use and the host's
// reason, after the words stored tools look for.
TEST_F(SysopSlipsTest, EveryFatalMessageNamesThePathAndTheHostsReason) {
  WriteBytes(dir / "afile", "");
  MakeDir(dir / "cfgdir/TALVORN.CFG");
  struct {
    const char* name;
    std::string config;
    std::string talvorn;  // the home TALVORN names
    std::string message;
  } cases[] = {
      {"FAQPATH missing", Replaced(kConfig, "\"spool\"", "\"nospool\""), home,
       "FAQPath not found.. Cannot continue. FAQPATH \"nospool\", relative to the current "
       "directory, is " + dir / "nospool/: No such file or directory"},
      {"FAQPATH a file", Replaced(kConfig, "\"spool\"", "\"" + dir / "afile\""), home,
       "FAQPath not found.. Cannot continue. FAQPATH " + dir / "afile/: Not a directory"},
      {"no home", kConfig, dir / "nohome/",
       "Home directory not found.. Cannot continue. TALVORN is " + dir /
           "nohome/: No such file or directory"},
      {"a home that is a file", kConfig, dir / "afile",
       "Home directory not found.. Cannot continue. TALVORN is " + dir / "afile/: Not a directory"},
      {"a configuration that is a directory", kConfig, dir / "cfgdir",
       "TALVORN.CFG not found... " + dir / "cfgdir/TALVORN.CFG: Is a directory"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fresh(c.config, "PETS pets/ About pets\r\n");
    ProgramRun run =
        RunBuiltProgram(BuiltProgram("talvorn"), {}, dir.path(), {"TALVORN=" + c.talvorn});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.errors, c.message + "\n");
    EXPECT_FALSE(PathExists(dir / "work"));
    if (c.talvorn == home) {
      EXPECT_TRUE(Has(Read("ERROR.LOG"), c.message.substr(0, 37))) << Read("ERROR.LOG");
      ProgramRun check =
          RunBuiltProgram(BuiltProgram("talvorn"), {"-Check"}, dir.path(), {"TALVORN=" + home});
      EXPECT_TRUE(Has(check.output, home + "TALVORN.CFG:1: error: " + c.message))
          << check.output;
    }
  }
}

// A [PATH=] line is read whole, however long: a path up to the longest a
// path may be names the very directory the archives go to; a longer one
// is refused with its line by -Check and by the run alike, and the groups
// after it wait in their work directories.
TEST_F(SysopSlipsTest, APathLineIsReadWholeOrRefusedWithItsLine) {
  for (std::size_t length : {255, 256, 1023, 1024, 4096}) {
    SCOPED_TRACE(length);
    // Of `length` characters, in parts that a directory name can have.
    std::string path = dir / "out/";
    while (length - path.size() > 202) path += std::string(200, 'o') + "/";
    path += std::string(length - path.size() - 1, 'p') + "/";
    ASSERT_EQ(path.size(), length);
    bool fits = length <= 1023;
    Fresh(kConfig, "[PATH=" + path + "]\r\nPETS pets/ About pets\r\nSPACE space/ About space\r\n");
    if (fits) std::filesystem::create_directories(path);
    std::string refusal = home + "EXTRACT.LST:1: error: the [PATH=] value is " +
                          std::to_string(length) + " characters long, more than the 1023 a path "
                          "may have; the line is not used";
    ProgramRun check = Talvorn({"-Check"});
    EXPECT_EQ(check.exit_code, fits ? 0 : 2) << check.output;
    EXPECT_EQ(Has(check.output, refusal), !fits) << check.output;

    ProgramRun run = Talvorn({});
    EXPECT_EQ(run.exit_code, fits ? 0 : 3) << run.output << run.errors;
    EXPECT_EQ(Has(run.errors, Replaced(refusal, "error: ", "")), !fits) << run.errors;
    if (fits) {
      EXPECT_EQ(Listing(path),
                (std::set<std::string>{"PETS.TIC", "PETS.zip", "SPACE.TIC", "SPACE.zip"}));
    } else {
      EXPECT_TRUE(PathExists(dir / "work/PETS/DOGS.FAQ"));
      EXPECT_TRUE(PathExists(dir / "work/SPACE/INTRO.FAQ"));
      EXPECT_FALSE(PathExists(dir / "out/PETS.zip"));
    }
  }
  // A "%" path short itself, but too long joined to the one in force.
  std::string outer = dir / "out/" + std::string(200, 'o') + "/" + std::string(200, 'o') + "/" +
                      std::string(200, 'o') + "/" + std::string(200, 'o') + "/";
  Fresh(kConfig, "[PATH=" + outer + "]\r\n[PATH=%" + std::string(200, 'q') +
                     "/]\r\nPETS pets/ About pets\r\n");
  std::string refusal = "EXTRACT.LST:2: error: the [PATH=] value joined to the output directory " +
                        outer + " is " + std::to_string(outer.size() + 201) +
                        " characters long, more than the 1023 a path may have; the line is not "
                        "used";
  ProgramRun check = Talvorn({"-Check"});
  EXPECT_EQ(check.exit_code, 2);
  EXPECT_TRUE(Has(check.output, home + refusal)) << check.output;
  ProgramRun run = Talvorn({});
  EXPECT_EQ(run.exit_code, 3);
  EXPECT_TRUE(Has(run.errors, home + Replaced(refusal, "error: ", ""))) << run.errors;
  EXPECT_TRUE(PathExists(dir / "work/PETS/DOGS.FAQ"));
}

// A spool this user may not list is refused with the host's reason. Root
// passes every permission test, so the run is made as nobody.
TEST_F(SysopSlipsTest, ASpoolThatCannotBeListedIsNamedWithTheReason) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run as another user";
  namespace fs = std::filesystem;
  Fresh(kConfig, "PETS pets/ About pets\r\n");
  fs::permissions(dir.path(), fs::perms::owner_all | fs::perms::group_read |
                                  fs::perms::group_exec | fs::perms::others_read |
                                  fs::perms::others_exec);
  fs::permissions(home, fs::perms::all);
  fs::permissions(dir / "spool", fs::perms::owner_all);
  ProgramRun run = RunBuiltProgram("/usr/sbin/runuser",
                                   {"-u", "nobody", "--", BuiltProgram("talvorn")}, dir.path(),
                                   {"TALVORN=" + home});
  EXPECT_EQ(run.exit_code, 2) << run.output;
  EXPECT_EQ(run.errors, "FAQPath not found.. Cannot continue. FAQPATH \"spool\", relative to the "
                        "current directory, is " + dir / "spool/: Permission denied\n");
  EXPECT_FALSE(PathExists(dir / "work"));
}

}  // namespace
