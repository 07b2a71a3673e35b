// Whole runs of talvorn on the sysop's slips in TALVORN.CFG and
// EXTRACT.LST, and -Check on a correct home and on broken ones.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "e2e/night_fixture.h"

namespace {

const char kConfig[] =
    "# Talvorn's settings, as the sysop keeps them\r\n"
    "FAQPATH     = \"spool\";\r\n"
    "TMPPATH     = \"work\";\r\n"
    "OUTPATH     = \"out\";\r\n"
    "LASTCHECK   = 0;\r\n"
    "LOGFILE     = \"TALVORN.LOG\";\r\n"
    "LOGLEVEL    = 3;\r\n"
    "COMPRESS    = \"sh -c true\";\r\n"
    "OKVALUE     = 0;\r\n"
    "MAKETICK    = TRUE;\r\n"
    "TICKNODE    = \"2:280/1027\";\r\n"
    "TICKPW      = \"demo\";\r\n";

const char kList[] = "# groups\r\nPETS pets/ About pets\r\n";

class SysopFilesTest : public NightTest {
 protected:
  void SetUp() override {
    NightTest::SetUp();
    WriteArticle(dir / "spool/1",
               "Subject: Dogs FAQ\r\nArchive-name: pets/dogs\r\n\r\nWoof.\r\n");
    WriteBytes(home + "DOFAQS.BAT", "true\n");
  }

  std::vector<std::string> Environment() const override {
    return {"TALVORN=" + home, "COMSPEC=/bin/sh"};
  }

};

// Every slip of the configuration is refused with its file, line and what
// was expected, on stderr and in ERROR.LOG; nothing is written.
TEST_F(SysopFilesTest, EveryConfigurationSlipIsRefusedAndNothingIsWritten) {
  struct {
    const char* line;
    const char* slip;
    int line_number;
    const char* message;
  } cases[] = {
      {"FAQPATH     = \"spool\";", "FAQPAHT     = \"spool\";", 2,
       "unknown key FAQPAHT; the nearest known key is FAQPATH"},
      {"COMPRESS    = \"sh -c true\";", "COMPRES = \"sh -c true\";", 8,
       "unknown key COMPRES; the nearest known key is COMPRESS"},
      {"LOGFILE     = \"TALVORN.LOG\";", "LOGFIEL = \"TALVORN.LOG\";", 6,
       "unknown key LOGFIEL; the nearest known key is LOGFILE"},
      {"MAKETICK    = TRUE;", "MAKETICK    = YES;", 10, "MAKETICK must be TRUE or FALSE, not YES"},
      {"MAKETICK    = TRUE;", "MAKE4DOS TRUE;", 10,
       "expected \"=\" after the key in \"MAKE4DOS TRUE\""},
      {"FAQPATH     = \"spool\";", "FAQPATH     = \"spool\"", 2,
       "expected \";\" at the end of the statement of FAQPATH"},
      {"LOGLEVEL    = 3;", "LOGLEVEL    = 3", 7,
       "expected \";\" at the end of the statement of LOGLEVEL"},
      {"TMPPATH     = \"work\";", "TMPPATH     = \"work;", 3,
       "the value of TMPPATH has no closing double quote"},
      {"OUTPATH     = \"out\";", "OUTPATH     = out;", 4,
       "OUTPATH must be a text in double quotes, not out"},
      {"LOGLEVEL    = 3;", "LOGLEVEL    = 9;", 7,
       "LOGLEVEL must be a whole number from 0 to 6, not 9"},
      {"OKVALUE     = 0;", "OKVALUE     = zero;", 9,
       "OKVALUE must be a whole number from -32768 to 32767, not zero"},
      {"TMPPATH     = \"work\";", "TMPPATH     = \"home\";", 0,
       "TMPPATH " },
      {"TICKPW      = \"demo\";", "TICKPW      = s3cret;", 12,
       "TICKPW must be a text in double quotes, not a value of 6 characters (not shown)"},
      {"TICKPW      = \"demo\";", "TICKPW \"s3cret\";", 12,
       "expected \"=\" after the key in \"TICKPW ... (9 characters not shown)\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.slip);
    std::remove((home + "ERROR.LOG").c_str());
    std::string config = Replaced(kConfig, c.line, c.slip);
    WriteBytes(home + "TALVORN.CFG", config);
    WriteBytes(home + "EXTRACT.LST", kList);
    ProgramRun run = Talvorn({});
    EXPECT_EQ(run.exit_code, 2) << run.output;
    std::string where = home + "TALVORN.CFG:" + std::to_string(c.line_number) + ": ";
    std::string expected = c.line_number > 0
                               ? where + c.message
                               : std::string(c.message) + home + " is the home directory";
    EXPECT_TRUE(Has(run.errors, expected)) << run.errors;
    EXPECT_TRUE(Has(Read("ERROR.LOG"), c.line_number > 0 ? where : "TMPPATH ")) << Read("ERROR.LOG");
    EXPECT_EQ(Read("TALVORN.CFG"), config);
    EXPECT_FALSE(PathExists(home + "TALVORN.BAK"));
    EXPECT_FALSE(PathExists(home + "TALVORN.LOG"));
    EXPECT_FALSE(PathExists(dir / "work"));
    EXPECT_FALSE(Has(run.errors + Read("ERROR.LOG"), "s3cret"));
  }
}

// A quoted ";" belongs to the value, a "#" line is a comment, and the
// write-back keeps the file byte for byte but for LASTCHECK.
TEST_F(SysopFilesTest, ACommentedFileWithQuotedSemicolonsRunsAndKeepsItsBytes) {
  std::string config = Replaced(kConfig, "TICKPW      = \"demo\";", "TICKPW = \"se;cr=et\";  ; why\r\n; note");
  config = Replaced(config, "; why\r\n", "\r\n");
  WriteBytes(home + "TALVORN.CFG", config);
  WriteBytes(home + "EXTRACT.LST", kList);
  ProgramRun run = Talvorn({"-NoClean"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(Read("TALVORN.CFG"), Replaced(config, "LASTCHECK   = 0;", "LASTCHECK   = 1;"));
  EXPECT_EQ(Read("TALVORN.BAK"), config);
}

// A refused EXTRACT.LST line is named with its line; the run goes on
// without it, and ends as incomplete. A FAQ that the refused line would
// match waits in the spool, even when a later line matches it too: the
// mended line may take it.
TEST_F(SysopFilesTest, ExtractListSlipsAreNamedAndTheRunGoesOn) {
  struct {
    const char* list;
    int exit_code;
    const char* message;
    bool filed;  // pets/dogs filed into PETS
  } cases[] = {
      {"PETS\tpets/\tAbout pets\r\n", 0, nullptr, true},
      {"PETS.X pets/ About pets\r\nPETS pets/ About pets\r\n", 3,
       ":1: the group word PETS.X holds \".\"", false},
      {"PE/TS pets/ x\r\n", 3, ":1: the group word PE/TS holds \"/\"", false},
      {"PETSANDDOGS pets/ x\r\n", 3, ":1: the group word PETSANDDOGS is longer than 10", false},
      {"# list\r\nSPACE space/* x\r\nPETS pets/ About pets\r\n", 0,
       ":2: the pattern SPACE/* holds a wildcard", true},
      {"========\r\nPETS pets/ About pets\r\n", 0,
       ":1: a line of the unknown-names list's header is skipped", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.list);
    std::filesystem::remove_all(dir / "work");
    WriteBytes(home + "TALVORN.CFG", kConfig);
    WriteBytes(home + "EXTRACT.LST", c.list);
    ProgramRun run = Talvorn({"-NoClean", "-KeepCFG"});
    EXPECT_EQ(run.exit_code, c.exit_code) << run.output;
    if (c.message != nullptr) {
      EXPECT_TRUE(Has(run.errors, home + "EXTRACT.LST" + c.message)) << run.errors;
      // The log wraps its lines at 80 columns.
      EXPECT_TRUE(Has(Read("TALVORN.LOG"), "EXTRACT.LST" + std::string(c.message).substr(0, 3)));
    }
    EXPECT_EQ(PathExists(dir / "work/PETS/DOGS.FAQ"), c.filed);
    EXPECT_FALSE(PathExists(dir / "work/PETS.X"));
  }
}

// A log that cannot be opened leaves the night without its account: the
// sysop is told on standard error, and the night goes on.
TEST_F(SysopFilesTest, ALogThatCannotBeOpenedIsShownOnStandardError) {
  WriteBytes(home + "TALVORN.CFG",
             Replaced(kConfig, "LOGFILE     = \"TALVORN.LOG\";",
                      "LOGFILE     = \"nodir/TALVORN.LOG\";"));
  WriteBytes(home + "EXTRACT.LST", kList);
  ProgramRun run = Talvorn({"-NoClean", "-KeepCFG"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.errors, "Couldn't open the log " + home + "nodir/TALVORN.LOG: " +
                            "No such file or directory\n");
  EXPECT_TRUE(PathExists(dir / "work/PETS/DOGS.FAQ"));
  // Without LOGFILE there is no log to miss.
  WriteBytes(home + "TALVORN.CFG", Replaced(kConfig, "LOGFILE     = \"TALVORN.LOG\";", ""));
  EXPECT_EQ(Talvorn({"-NoClean", "-KeepCFG"}).errors, "");
}

// -Check run by a user who may read the home but not write it, as the
// run would find it: root passes every permission test of the host, so
// the check runs as nobody.
TEST_F(SysopFilesTest, CheckFindsWhatThisUserCannotWrite) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the check as another user";
  namespace fs = std::filesystem;
  WriteBytes(home + "TALVORN.CFG", kConfig);
  WriteBytes(home + "EXTRACT.LST", kList);
  MakeDir(dir / "out");
  const fs::perms readable = fs::perms::owner_all | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec;
  for (const std::string& path : {dir.path(), home, dir / "out", dir / "spool"}) {
    fs::permissions(path, readable);
  }
  for (const std::string& path : {home + "TALVORN.CFG", home + "EXTRACT.LST", dir / "spool/1"}) {
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write |
                              fs::perms::group_read | fs::perms::others_read);
  }
  ProgramRun run = RunBuiltProgram("/usr/sbin/runuser",
                                   {"-u", "nobody", "--", BuiltProgram("talvorn"), "-Check"},
                                   dir.path(), {"TALVORN=" + home, "COMSPEC=/bin/sh"});
  EXPECT_EQ(run.exit_code, 2) << run.output << run.errors;
  EXPECT_TRUE(Has(run.output, home + "TALVORN.CFG: error: the home directory " + home +
                                  " cannot be written by this user"))
      << run.output;
  EXPECT_TRUE(Has(run.output, home + "TALVORN.CFG:3: error: TMPPATH " + dir / "work/" +
                                  " cannot be made: "))
      << run.output;
  EXPECT_TRUE(Has(run.output, home + "TALVORN.CFG:4: error: OUTPATH " + dir / "out/" +
                                  " cannot be written by this user"))
      << run.output;
  EXPECT_FALSE(Has(run.output, "FAQPATH")) << run.output;
}

TEST_F(SysopFilesTest, CheckOnACorrectHomeFindsNoError) {
  WriteBytes(home + "TALVORN.CFG", kConfig);
  WriteBytes(home + "EXTRACT.LST", kList);
  ProgramRun run = Talvorn({"-Check"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_FALSE(Has(run.output, ": error: ")) << run.output;
  EXPECT_TRUE(Has(run.output, home + "TALVORN.CFG:8: note: the archiver sh is found in /"))
      << run.output;
  EXPECT_TRUE(Has(run.output, "talvorn -Check: 0 errors, 0 warnings, ")) << run.output;
  // It writes nothing and makes nothing.
  EXPECT_FALSE(PathExists(dir / "work"));
  EXPECT_FALSE(PathExists(dir / "out"));
  EXPECT_FALSE(PathExists(home + "TALVORN.LOG"));
  EXPECT_FALSE(PathExists(home + "TALVORN.LCK"));
  EXPECT_EQ(Read("TALVORN.CFG"), kConfig);
}

// The shipped sample home passes its own check.
TEST_F(SysopFilesTest, CheckOnTheSampleHomeFindsNoError) {
  std::filesystem::copy(TALVORN_EXAMPLES, dir.path(),
                        std::filesystem::copy_options::recursive |
                            std::filesystem::copy_options::overwrite_existing);
  ProgramRun run = Talvorn({"-Check"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_FALSE(Has(run.output, ": error: ")) << run.output;
  EXPECT_FALSE(Has(run.output, ": warning: ")) << run.output;
  EXPECT_TRUE(Has(run.output, "talvorn -Check: 0 errors, 0 warnings, ")) << run.output;
  EXPECT_FALSE(PathExists(dir / "work"));
}

TEST_F(SysopFilesTest, CheckFindsWhatABrokenHomeLacks) {
  WriteBytes(dir / "afile", "");
  // Executable, but the host cannot start it: the run would fail on it.
  WriteBytes(dir / "noline", "exec zip \"$@\"\n");
  std::filesystem::permissions(dir / "noline", std::filesystem::perms::owner_all);
  struct {
    std::string from;
    std::string to;
    std::string list;
    std::string finding;  // after the home directory
  } cases[] = {
      {"LOGLEVEL    = 3;", "LOGLEVEL    = 3", kList,
       "TALVORN.CFG:7: error: expected \";\" at the end of the statement of LOGLEVEL"},
      {"FAQPATH     = \"spool\";", "FAQPATH     = \"nospool\";", kList,
       "TALVORN.CFG:2: error: FAQPath not found.. Cannot continue."},
      {"TMPPATH     = \"work\";", "TMPPATH     = \"spool\";", kList,
       "TALVORN.CFG:3: error: TMPPATH " + dir.path() + "spool/ is FAQPATH"},
      {"OUTPATH     = \"out\";", "OUTPATH     = \"afile/out\";", kList,
       "TALVORN.CFG:4: error: OUTPATH " + dir.path() + "afile/out/ cannot be made: " +
           dir.path() + "afile is a file"},
      {"COMPRESS    = \"sh -c true\";", "COMPRESS    = \"nozip -q\";", kList,
       "TALVORN.CFG:8: error: the archiver nozip is found neither as written nor in a "
       "directory of PATH"},
      {"COMPRESS    = \"sh -c true\";", "COMPRESS    = \"" + dir / "noline -q\";", kList,
       "TALVORN.CFG:8: error: the archiver " + dir / "noline is not a program the host can "
       "start: a script needs a \"#!\" line"},
      {"COMPRESS    = \"sh -c true\";", "COMPRESS    = \"/BIN/SH -c true\";", kList,
       "TALVORN.CFG:8: note: the archiver /BIN/SH is found in /bin/"},
      {"TICKNODE    = \"2:280/1027\";", "TICKNODE    = \"2:280\";", kList,
       "TALVORN.CFG:11: error: TICKNODE \"2:280\" is no node address"},
      {"TICKPW      = \"demo\";", "TICKPW      = \"\";", kList,
       "TALVORN.CFG:12: warning: MAKETICK is TRUE but TICKPW is empty"},
      {"TICKPW      = \"demo\";", "TICKPW      = \"demo\";\r\nCHARSET = \"UTF-8\";", kList,
       "TALVORN.CFG:13: error: CHARSET UTF-8 not known"},
      {"", "", "PETS.X pets/ x\r\n", "EXTRACT.LST:1: error: the group word PETS.X holds"},
      {"", "", "PETS pets/ x\r\nPETS pets/dogs x\r\n",
       "EXTRACT.LST:2: warning: this line never matches: line 1 matches every name that "
       "begins with PETS/"},
      {"", "", "FOOD food/chocolate/faq x\r\nFOOD games/videoarcade/faq y\r\n",
       "EXTRACT.LST:2: warning: the FAQs of GAMES/VIDEOARCADE/FAQ and of FOOD/CHOCOLATE/FAQ "
       "(line 1) map to the same file name FAQ.FAQ in group FOOD"},
      {"", "", "[TICKNODE=2:280]\r\nPETS pets/ x\r\n",
       "EXTRACT.LST:1: error: the [TICKNODE=] value \"2:280\" is no node address"},
      {"", "", "[PATH=" + dir.path() + "afile/x]\r\nPETS pets/ x\r\n",
       "EXTRACT.LST: error: the [PATH=] directory of group PETS " + dir.path() +
           "afile/x/ cannot be made"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.finding);
    std::string config = c.from.empty() ? kConfig : Replaced(kConfig, c.from, c.to);
    WriteBytes(home + "TALVORN.CFG", config);
    WriteBytes(home + "EXTRACT.LST", c.list);
    ProgramRun run = Talvorn({"-Check"});
    bool error = Has(c.finding, ": error: ");
    EXPECT_EQ(run.exit_code, error ? 2 : 0) << run.output;
    EXPECT_TRUE(Has(run.output, "\n" + home + c.finding)) << run.output;
    EXPECT_TRUE(Has(run.output, "talvorn -Check: ")) << run.output;
    EXPECT_EQ(Read("TALVORN.CFG"), config);
    EXPECT_FALSE(PathExists(dir / "work"));
  }
  // A configuration that does not read still has its list checked.
  WriteBytes(home + "TALVORN.CFG", Replaced(kConfig, "LOGLEVEL    = 3;", "LOGLEVEL = 3"));
  WriteBytes(home + "EXTRACT.LST", "PETS.X pets/ x\r\n");
  ProgramRun both = Talvorn({"-Check"});
  EXPECT_EQ(both.exit_code, 2);
  EXPECT_TRUE(Has(both.output, home + "TALVORN.CFG:7: error: ")) << both.output;
  EXPECT_TRUE(Has(both.output, home + "EXTRACT.LST:1: error: ")) << both.output;
  EXPECT_TRUE(Has(both.output, "talvorn -Check: 2 errors, 0 warnings, 0 notes.")) << both.output;

  std::filesystem::remove(home + "DOFAQS.BAT");
  WriteBytes(home + "TALVORN.CFG", kConfig);
  WriteBytes(home + "EXTRACT.LST", kList);
  ProgramRun run = Talvorn({"-Check"});
  EXPECT_TRUE(Has(run.output, home + "DOFAQS.BAT: warning: DOFAQS.BAT is not there")) << run.output;
}

}  // namespace
