// SaveSettings: only LASTCHECK's digits change, the backup, the replacement
// that never leaves a partial file, the temporaries of a write-back cut
// short, and the failures it reports.
#include "config/save_settings.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "config/load_settings.h"
#include "config_fixture.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::InjectFault;
using platform::testing::Operation;

const char kOldConfig[] = "FAQPATH = \"spool\"; LASTCHECK = 7; MAKETICK = TRUE;";

class SaveSettingsTest : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    run.LastMessage = 40000;
    platform::testing::CaptureErrors(host, &errors);
  }

  std::string Cfg() { return ReadBytes(home + "TALVORN.CFG"); }
  std::string Bak() { return ReadBytes(home + "TALVORN.BAK"); }
  std::string Expected() { return RewrittenText(kOldConfig, 40000); }
  std::size_t EntriesInHome() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(home),
                                                  fs::directory_iterator()));
  }

  std::string errors;
};

// Everything but the digits stays: comments, unknown order, odd spacing,
// quoting, case, line ends and a DOS editor's Ctrl-Z.
TEST(RewrittenTextTest, OnlyTheDigitsOfLastCheckChange) {
  struct {
    const char* old_text;
    const char* new_text;
  } cases[] = {
      {"# my settings\r\n; TICKPW first\r\n  tickpw   =  \"se;cr=et\" ;\r\n"
       "lastcheck=   7  ;  MAKETICK = true;\r\n\tFAQPATH = \"spool\";\r\n",
       "# my settings\r\n; TICKPW first\r\n  tickpw   =  \"se;cr=et\" ;\r\n"
       "lastcheck=   40000  ;  MAKETICK = true;\r\n\tFAQPATH = \"spool\";\r\n"},
      {"LASTCHECK = 123456789;\n", "LASTCHECK = 40000;\n"},
      {"FAQPATH = \"a\";\r\n", "FAQPATH = \"a\";\r\nLASTCHECK   = 40000;\r\n"},
      {"FAQPATH = \"a\";\nMAKETICK = TRUE;", "FAQPATH = \"a\";\nMAKETICK = TRUE;\nLASTCHECK   = 40000;\n"},
      {"FAQPATH = \"a\";\r\n\x1A", "FAQPATH = \"a\";\r\nLASTCHECK   = 40000;\r\n\x1A"},
      {"", "LASTCHECK   = 40000;\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.old_text);
    EXPECT_EQ(RewrittenText(c.old_text, 40000), c.new_text);
  }
  EXPECT_EQ(RewrittenText("LASTCHECK = 7\r\n", 40000), "");
  std::string why = LastCheckRefusal("LASTCHECK = 7\r\n");
  EXPECT_NE(why.find("line 1"), std::string::npos) << why;
}

// Long lines around the statement, a comment of 100,000 characters among
// them, come back byte for byte: the write-back works on the whole text.
TEST(RewrittenTextTest, LongLinesAroundItStayWhole) {
  for (std::size_t length : {std::size_t{256}, std::size_t{4096}, std::size_t{100000}}) {
    SCOPED_TRACE(length);
    std::string comment = "# " + std::string(length, 'c') + "\r\n";
    std::string value = "TICKPW = \"" + std::string(length, 'v') + "\";\r\n";
    std::string old_text = comment + value + "LASTCHECK = 7;\r\n" + comment;
    EXPECT_TRUE(RewrittenText(old_text, 40000) ==
                comment + value + "LASTCHECK = 40000;\r\n" + comment);
    EXPECT_TRUE(RewrittenText(comment + value, 40000) ==
                comment + value + "LASTCHECK   = 40000;\r\n");
  }
}

TEST_F(SaveSettingsTest, WrittenFileReadsBackAsTheSameSettings) {
  MakeDir(dir / "spool");
  MakeDir(dir / "bin");
  WriteBytes(dir / "bin/ARJ.EXE", "");
  WriteBytes(dir / "spool/40000", "");
  platform::testing::SetEnvironment(host, {"PATH=" + dir.path() + "bin"});
  WriteConfig(
      "# the sysop's own layout\r\n"
      "COMPRESS = \"ARJ.EXE a -e\";  OKVALUE = -1;\r\n"
      "FAQPATH = \"spool\"; TMPPATH = \"work\"; OUTPATH = \"out\";\r\n"
      "TICKPW = \"se;cret\"; LOGLEVEL = 6; LOGFILE = \"TALVORN.LOG\";\r\n"
      "MAKE4DOS = TRUE; DOSORT = true; LASTCHECK = 7;\r\n");
  EXPECT_FALSE(LoadSettings(context));
  RunSettings before = settings;
  run.LastMessage = 40000;
  EXPECT_TRUE(Save());

  EXPECT_FALSE(LoadSettings(context));
  const RunSettings& read = settings;
  EXPECT_EQ(read.FaqPath, before.FaqPath);
  EXPECT_EQ(read.TmpPath, before.TmpPath);
  EXPECT_EQ(read.OutPath, before.OutPath);
  EXPECT_EQ(before.LastCheck, 7);
  EXPECT_EQ(read.LastCheck, 40000);
  EXPECT_EQ(read.OkValue, -1);
  EXPECT_EQ(read.LogLevel, 6);
  EXPECT_EQ(read.LogFile, before.LogFile);
  EXPECT_EQ(read.Make4Dos, true);
  EXPECT_EQ(read.DoSort, true);
  EXPECT_EQ(read.TickPw, "se;cret");
  EXPECT_EQ(read.CompressProgram, before.CompressProgram);
  EXPECT_EQ(read.CompressArgs, "a -e");
}

TEST_F(SaveSettingsTest, OldFileBecomesTheBackup) {
  WriteConfig(kOldConfig);
  WriteBytes(home + "TALVORN.BAK", "older backup");
  OpenTestLog();
  EXPECT_TRUE(Save());
  EXPECT_EQ(Cfg(), Expected());
  EXPECT_EQ(Bak(), kOldConfig);
  EXPECT_EQ(LogBody(), "");
  EXPECT_EQ(EntriesInHome(), 3u);  // CFG, BAK and the log: no temporary
}

TEST_F(SaveSettingsTest, HostSpellingOfTheConfigurationIsKept) {
  WriteConfig(kOldConfig, "talvorn.cfg");
  EXPECT_TRUE(Save());
  EXPECT_EQ(ReadBytes(home + "talvorn.cfg"), Expected());
  EXPECT_EQ(Bak(), kOldConfig);
}

TEST_F(SaveSettingsTest, OtherNameGetsItsOwnBackup) {
  run.CfgName = "MY.INI";
  WriteConfig(kOldConfig, "MY.INI");
  EXPECT_TRUE(Save());
  EXPECT_EQ(ReadBytes(home + "MY.INI"), Expected());
  EXPECT_EQ(ReadBytes(home + "MY.BAK"), kOldConfig);
}

// LASTCHECK not stored makes the next night do this one again: it is said,
// and the run is not complete.
TEST_F(SaveSettingsTest, ReadOnlyBackupChangesNothingAndIsReported) {
  WriteConfig(kOldConfig);
  WriteBytes(home + "TALVORN.BAK", "older backup");
  ASSERT_EQ(platform::SetReadOnly(host, home + "TALVORN.BAK", true), platform::kNoError);
  OpenTestLog();
  EXPECT_FALSE(Save());
  EXPECT_EQ(Cfg(), kOldConfig);
  EXPECT_EQ(Bak(), "older backup");
  std::string line = "Couldn't store LASTCHECK in " + home + "TALVORN.CFG: the old backup " +
                     home + "TALVORN.BAK cannot be deleted: ";
  EXPECT_TRUE(LogBody().starts_with("! 07:05:09 Couldn't store LASTCHECK in ")) << LogBody();
  EXPECT_TRUE(errors.starts_with(line)) << errors;
  EXPECT_EQ(EntriesInHome(), 3u);
}

TEST_F(SaveSettingsTest, FailedRenameIsLoggedAndLeavesTheConfiguration) {
  WriteConfig(kOldConfig);
  OpenTestLog();
  InjectFault(host, Operation::kRename, 1, platform::kAccessDenied);
  EXPECT_FALSE(Save());
  EXPECT_EQ(Cfg(), kOldConfig);
  EXPECT_EQ(Bak(), kOldConfig);
  EXPECT_TRUE(LogBody().starts_with("! 07:05:09 Could not rename TALVORN.CFG\r\n"
                                    "! 07:05:09 I/O result: 5\r\n"));
  // Every error line of the log reaches standard error too.
  EXPECT_TRUE(errors.starts_with("Could not rename TALVORN.CFG\nI/O result: 5\n"
                                 "Couldn't store LASTCHECK in " + home +
                                 "TALVORN.CFG: the new file cannot replace it: "))
      << errors;
  EXPECT_EQ(EntriesInHome(), 3u);  // no temporary left
}

// A file under a temporary name that this run did not make is the
// operator's (or a crashed run's): it is neither deleted nor written over,
// and the next free temporary name is taken instead.
TEST_F(SaveSettingsTest, TemporaryFileLeftThereIsNeverTouched) {
  for (bool read_only : {true, false}) {
    SCOPED_TRACE(read_only ? "read-only" : "writable");
    fs::remove(home + "TALVORN.$$$");
    WriteConfig(kOldConfig);
    WriteBytes(home + "TALVORN.$$$", "the operator's");
    platform::SetReadOnly(host, home + "TALVORN.$$$", read_only);
    EXPECT_TRUE(Save());
    EXPECT_EQ(ReadBytes(home + "TALVORN.$$$"), "the operator's");
    EXPECT_EQ(Cfg(), Expected());
    EXPECT_EQ(Bak(), kOldConfig);
    EXPECT_FALSE(PathExists(home + "TALVORN.$$1"));
    platform::SetReadOnly(host, home + "TALVORN.$$$", false);
  }
}

TEST_F(SaveSettingsTest, LinkedConfigurationIsRewrittenAtItsTargetAndStaysALink) {
  MakeDir(dir / "etc");
  WriteBytes(dir / "etc/real.cfg", kOldConfig);
  fs::create_symlink(dir / "etc/real.cfg", home + "TALVORN.CFG");
  EXPECT_TRUE(Save());
  EXPECT_TRUE(fs::is_symlink(home + "TALVORN.CFG"));
  EXPECT_EQ(ReadBytes(dir / "etc/real.cfg"), Expected());
  EXPECT_EQ(Bak(), kOldConfig);
  EXPECT_EQ(EntriesInHome(), 2u);
}

TEST_F(SaveSettingsTest, MissingConfigurationCannotBeRenamed) {
  OpenTestLog();
  EXPECT_FALSE(Save());
  EXPECT_TRUE(LogBody().starts_with("! 07:05:09 Could not rename TALVORN.CFG\r\n"
                                    "! 07:05:09 I/O result: 2\r\n"));
  EXPECT_EQ(errors, "Could not rename TALVORN.CFG\nI/O result: 2\nCouldn't store LASTCHECK in " +
                        home + "TALVORN.CFG: No such file or directory\n");
  EXPECT_EQ(EntriesInHome(), 1u);
}

// A file changed under the run so that it no longer reads is not the
// program's to rewrite.
TEST_F(SaveSettingsTest, FileThatNoLongerReadsIsLeftAsItIs) {
  WriteConfig("FAQPATH = \"spool\"\r\nLASTCHECK = 7;\r\n");
  EXPECT_FALSE(Save());
  EXPECT_EQ(Cfg(), "FAQPATH = \"spool\"\r\nLASTCHECK = 7;\r\n");
  EXPECT_FALSE(PathExists(home + "TALVORN.BAK"));
  EXPECT_NE(errors.find("line 1 no longer reads: expected \";\""), std::string::npos) << errors;
}

TEST_F(SaveSettingsTest, FailedWriteLeavesTheOldConfigurationUntouched) {
  for (Operation operation :
       {Operation::kCreate, Operation::kWrite, Operation::kClose}) {
    SCOPED_TRACE(static_cast<int>(operation));
    fs::remove(home + "LOG.TXT");
    WriteConfig(kOldConfig);
    OpenTestLog();
    // The first close is that of the old file, read for its bytes.
    InjectFault(host, operation, operation == Operation::kClose ? 2 : 1, platform::kWriteFault);
    EXPECT_FALSE(Save());
    EXPECT_EQ(Cfg(), kOldConfig);
    EXPECT_TRUE(LogBody().starts_with("! 07:05:09 I/O error while updating CFG file.\r\n"));
      EXPECT_EQ(EntriesInHome(), 2u);  // the configuration and the log
  }
}

// Every file operation of the write-back failing in turn, once or from then
// on: the file under the configuration's name is the old one or the new
// one, the old one is always kept somewhere, and no temporary is left.
TEST_F(SaveSettingsTest, NoFaultLeavesAPartialConfiguration) {
  const std::string text = Expected();
  for (Operation operation : {Operation::kCreate, Operation::kWrite,
                              Operation::kClose, Operation::kDelete,
                              Operation::kRename}) {
    for (int nth = 1; nth <= 8; ++nth) {
      for (bool persistent : {false, true}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(operation)) + " #" +
                     std::to_string(nth) + (persistent ? " on" : " once"));
        platform::testing::ResetAll(host);
        fs::remove(home + "TALVORN.CFG");
        WriteConfig(kOldConfig);
        WriteBytes(home + "TALVORN.BAK", "older backup");
        InjectFault(host, operation, nth, platform::kWriteFault, persistent);
        Save();
        platform::testing::ResetAll(host);
        bool cfg_there = PathExists(home + "TALVORN.CFG");
        if (cfg_there) {
          EXPECT_TRUE(Cfg() == kOldConfig || Cfg() == text) << Cfg();
        }
        EXPECT_TRUE(cfg_there || persistent);
        EXPECT_TRUE(Cfg() == kOldConfig || Bak() == kOldConfig);
        EXPECT_FALSE(PathExists(home + "TALVORN.$$$"));
      }
    }
  }
}

TEST_F(SaveSettingsTest, NewFileKeepsThePermissionBitsOfTheOld) {
  WriteConfig(kOldConfig);
  fs::permissions(home + "TALVORN.CFG", fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(Save());
  EXPECT_EQ(Cfg(), Expected());
  EXPECT_EQ(fs::status(home + "TALVORN.CFG").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(home + "TALVORN.BAK").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

// Run as root, the rewritten file still belongs to the sysop who owns the
// old one, and so does the backup.
TEST_F(SaveSettingsTest, NewFileKeepsTheBytesOwnerAndGroupOfTheOld) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can give a file to another user";
  WriteConfig("# the sysop's own file\r\n; keys in his order\r\n"
              "   tickpw   =\t\"se;cr=et\" ;  LastCheck=12;\r\n\r\nFAQPATH = \"spool\";\r\n");
  ASSERT_EQ(::chown((home + "TALVORN.CFG").c_str(), 12345, 23456), 0);
  ::chmod((home + "TALVORN.CFG").c_str(), 0640);
  EXPECT_TRUE(Save());
  EXPECT_EQ(Cfg(), "# the sysop's own file\r\n; keys in his order\r\n"
                   "   tickpw   =\t\"se;cr=et\" ;  LastCheck=40000;\r\n\r\n"
                   "FAQPATH = \"spool\";\r\n");
  for (const char* name : {"TALVORN.CFG", "TALVORN.BAK"}) {
    SCOPED_TRACE(name);
    struct stat st {};
    ASSERT_EQ(::stat((home + name).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 12345u);
    EXPECT_EQ(st.st_gid, 23456u);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
  }
}

// What a write-back cut short leaves under the program's temporary names
// is removed by the next one; what the operator put there stays.
TEST_F(SaveSettingsTest, TemporariesOfAWriteBackCutShortAreRemoved) {
  WriteConfig(kOldConfig);
  std::string whole = RewrittenText(kOldConfig, 39000);
  WriteBytes(home + "TALVORN.$$$", whole);
  WriteBytes(home + "TALVORN.$$1", whole.substr(0, 20));
  WriteBytes(home + "TALVORN.$$2", "");
  WriteBytes(home + "TALVORN.$$3", whole.substr(0, whole.find("39000") + 2));
  WriteBytes(home + "TALVORN.$$4", "the operator's notes");
  WriteBytes(home + "TALVORN.$$5", RewrittenText("FAQPATH = \"other\"; LASTCHECK = 7;", 1));
  OpenTestLog();
  EXPECT_TRUE(Save());
  EXPECT_EQ(Cfg(), Expected());
  for (const char* gone : {"TALVORN.$$$", "TALVORN.$$1", "TALVORN.$$2", "TALVORN.$$3"}) {
    EXPECT_FALSE(PathExists(home + gone)) << gone;
  }
  EXPECT_EQ(ReadBytes(home + "TALVORN.$$4"), "the operator's notes");
  EXPECT_TRUE(PathExists(home + "TALVORN.$$5"));
  EXPECT_NE(LogBody().find("Removed TALVORN.$$$, left by a write-back that was cut short."),
            std::string::npos);
}

TEST(LeftTemporaryTest, OnlyTheConfigurationWithAnotherNumberOrItsBeginning) {
  const std::string config = "A = \"x\"; LASTCHECK = 7; B = 1;";
  for (const char* ours : {"", "A = ", "A = \"x\"; LASTCHECK = ", "A = \"x\"; LASTCHECK = 12",
                           "A = \"x\"; LASTCHECK = 7; B = 1;", "A = \"x\"; LASTCHECK = 9; B"}) {
    EXPECT_TRUE(IsLeftTemporary(ours, config)) << ours;
  }
  for (const char* other : {"B", "A = \"x\"; LASTCHECK = ; B = 1;", "A = \"x\"; LASTCHECK = 9; C",
                            "A = \"x\"; LASTCHECK = 9; B = 1;X"}) {
    EXPECT_FALSE(IsLeftTemporary(other, config)) << other;
  }
  EXPECT_TRUE(IsLeftTemporary("A = 1;\r\nLASTCHECK   = 5", "A = 1;\r\n"));
}

TEST_F(SaveSettingsTest, ReadOnlyConfigurationCannotBeRenamed) {
  WriteConfig(kOldConfig);
  ASSERT_EQ(platform::SetReadOnly(host, home + "TALVORN.CFG", true), platform::kNoError);
  OpenTestLog();
  EXPECT_FALSE(Save());
  EXPECT_EQ(Cfg(), kOldConfig);
  EXPECT_NE(LogBody().find("Could not rename TALVORN.CFG"), std::string::npos);
  EXPECT_EQ(EntriesInHome(), 2u);
}

TEST(BackupNameTest, NeverTheConfigurationItself) {
  struct {
    const char* cfg;
    const char* backup;
    const char* temporary;
  } cases[] = {
      {"TALVORN.CFG", "TALVORN.BAK", "TALVORN.$$$"},
      {"MY.INI", "MY.BAK", "MY.$$$"},
      {"A.B.C", "A.B.BAK", "A.$$$"},
      {"TALVORN", "TALVORNBAK", "TALVORN.$$$"},
      {"ABCDEFGHIJK", "ABCDEFGHIJKB", "ABCDEFGH.$$$"},
      {"ABCDEFGHIJKL", "ABCDEFGH.BAK", "ABCDEFGH.$$$"},
      {"X.BAK", "X.BAK.BAK", "X.$$$"},
      {"ABCDEFGH.BAK", "ABCDEFGH.BK1", "ABCDEFGH.$$$"},
      {"X.$$$", "X.BAK", "X.$$1"},
      {".CFG", ".BAK", ".$$$"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cfg);
    EXPECT_EQ(BackupName(c.cfg), c.backup);
    EXPECT_EQ(TemporaryName(c.cfg), c.temporary);
  }
}

}  // namespace
