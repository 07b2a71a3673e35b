// SaveSettings: the 19 lines, the backup, the replacement that never leaves
// a partial file, and the failures it logs.
#include "config/save_settings.h"

#include <filesystem>
#include <string>

#include "config/load_settings.h"
#include "config_fixture.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::InjectFault;
using platform::testing::Operation;

const char kOldConfig[] = "FAQPATH = \"spool\"; LASTCHECK = 7; OTHER = 1;";

class SaveSettingsTest : public ConfigTest {
 protected:
  void SetUp() override {
    ConfigTest::SetUp();
    Settings.FaqPath = "D:/NEWS/";
    Settings.TmpPath = "D:/TMP/";
    Settings.OutPath = "D:/OUT/";
    Settings.LogFile = "TALVORN.LOG";
    Settings.LogLevel = 6;
    Settings.Unknown = "UNKNOWN.LST";
    Settings.OkValue = -1;
    Settings.Make4Dos = Settings.DoSort = Settings.MakeTick = true;
    Settings.TickArea = "FAQS";
    Settings.TickNode = "2:123/456";
    Settings.TickPw = "secret";
    Settings.CompressProgram = "D:/ARC/ARJ.EXE";
    Settings.CompressArgs = "a -e";
    ::Run.LastMessage = 40000;
  }

  std::string Cfg() { return ReadBytes(home + "TALVORN.CFG"); }
  std::string Bak() { return ReadBytes(home + "TALVORN.BAK"); }
  std::size_t EntriesInHome() {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(home),
                                                  fs::directory_iterator()));
  }
};

TEST_F(SaveSettingsTest, NineteenLinesWithTheEqualsSignInColumn13) {
  EXPECT_EQ(SettingsText(),
            "FAQPATH     = \"D:/NEWS/\";\r\n"
            "TMPPATH     = \"D:/TMP/\";\r\n"
            "OUTPATH     = \"D:/OUT/\";\r\n"
            "LASTCHECK   = 40000;\r\n"
            "MAKE4DOS    = TRUE;\r\n"
            "BUFFERIO    = FALSE;\r\n"
            "DELFIRST    = FALSE;\r\n"
            "MAKEDIZ     = FALSE;\r\n"
            "DOSORT      = TRUE;\r\n"
            "LOWSPACE    = FALSE;\r\n"
            "LOGFILE     = \"TALVORN.LOG\";\r\n"
            "LOGLEVEL    = 6;\r\n"
            "UNKNOWN     = \"UNKNOWN.LST\";\r\n"
            "COMPRESS    = \"ARJ.EXE a -e\";\r\n"
            "OKVALUE     = -1;\r\n"
            "CHILDTIME   = 3600;\r\n"
            "MAKETICK    = TRUE;\r\n"
            "TICKAREA    = \"FAQS\";\r\n"
            "TICKNODE    = \"2:123/456\";\r\n"
            "TICKPW      = \"secret\";\r\n");
}

// Written only when set, so that a file without them comes back as it was,
// and one with them keeps them.
TEST_F(SaveSettingsTest, CharsetAndTickSha256FollowTheTicLinesWhenSet) {
  std::string plain = SettingsText();
  Settings.TickSha256 = true;
  Settings.Charset = "CP437";
  EXPECT_EQ(SettingsText(), plain + "TICKSHA256  = TRUE;\r\nCHARSET     = \"CP437\";\r\n");
}

TEST_F(SaveSettingsTest, CompressValueWhenTheArchiverWasNotFound) {
  Settings.CompressProgram = "";
  Settings.CompressArgs = "-ex";
  Settings.CompressAsRead = "pkzip.exe -ex";
  EXPECT_NE(SettingsText().find("COMPRESS    = \"pkzip.exe -ex\";\r\n"),
            std::string::npos);
  Settings.CompressProgram = "BIN/ZIP";
  Settings.CompressArgs = "";
  Settings.CompressAsRead = "";  // settings not read from a file
  EXPECT_NE(SettingsText().find("COMPRESS    = \"ZIP \";\r\n"), std::string::npos);
}

// The program word goes back as the file had it: a host name longer than
// 8.3, or one given with its directory, would otherwise name another
// program the next night.
TEST_F(SaveSettingsTest, CompressProgramWordIsWrittenAsRead) {
  struct {
    const char* as_read;
    const char* found;
    const char* args;
    const char* written;
  } cases[] = {
      {"7zz-wrapper a -tzip", "/usr/local/bin/7ZZ-WRAPPER", "a -tzip", "7zz-wrapper a -tzip"},
      {"/opt/arc/bin/zip -r", "/OPT/ARC/BIN/ZIP", "-r", "/opt/arc/bin/zip -r"},
      {"  pkzip.exe  -ex", "/bin/PKZIP.EXE", "-ex", "pkzip.exe -ex"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.as_read);
    Settings.CompressAsRead = c.as_read;
    Settings.CompressProgram = c.found;
    Settings.CompressArgs = c.args;
    EXPECT_NE(SettingsText().find("COMPRESS    = \"" + std::string(c.written) + "\";\r\n"),
              std::string::npos)
        << SettingsText();
  }
}

TEST_F(SaveSettingsTest, WrittenFileReadsBackAsTheSameSettings) {
  MakeDir(dir / "spool");
  MakeDir(dir / "bin");
  WriteBytes(dir / "bin/ARJ.EXE", "");
  WriteBytes(dir / "spool/40000", "");
  platform::testing::SetEnvironment({"PATH=" + dir.path() + "bin"});
  Settings.FaqPath = dir.path() + "spool/";
  Settings.TmpPath = dir.path() + "work/";
  Settings.OutPath = dir.path() + "out/";
  Settings.CompressProgram = dir.path() + "bin/ARJ.EXE";
  Settings.CompressAsRead = "ARJ.EXE a -e";
  Settings.LastCheck = 40000;
  RunSettings saved = Settings;
  WriteConfig(kOldConfig);
  SaveSettings();

  LoadSettings();
  MainLog().CloseRunLog();
  const RunSettings& read = Settings;
  EXPECT_EQ(read.FaqPath, saved.FaqPath);
  EXPECT_EQ(read.TmpPath, saved.TmpPath);
  EXPECT_EQ(read.OutPath, saved.OutPath);
  EXPECT_EQ(read.LastCheck, 40000);
  EXPECT_EQ(read.OkValue, -1);
  EXPECT_EQ(read.LogLevel, saved.LogLevel);
  EXPECT_EQ(read.LogFile, saved.LogFile);
  EXPECT_EQ(read.Unknown, saved.Unknown);
  EXPECT_EQ(read.Make4Dos, saved.Make4Dos);
  EXPECT_EQ(read.MakeDiz, saved.MakeDiz);
  EXPECT_EQ(read.BufferIo, saved.BufferIo);
  EXPECT_EQ(read.DelFirst, saved.DelFirst);
  EXPECT_EQ(read.DoSort, saved.DoSort);
  EXPECT_EQ(read.LowSpace, saved.LowSpace);
  EXPECT_EQ(read.MakeTick, saved.MakeTick);
  EXPECT_EQ(read.TickNode, saved.TickNode);
  EXPECT_EQ(read.TickPw, saved.TickPw);
  EXPECT_EQ(read.TickArea, saved.TickArea);
  EXPECT_EQ(read.CompressProgram, saved.CompressProgram);
  EXPECT_EQ(read.CompressArgs, saved.CompressArgs);
  EXPECT_EQ(read.CompressAsRead, saved.CompressAsRead);
  EXPECT_EQ(::Run.LastMessage, 40000);
}

TEST_F(SaveSettingsTest, OldFileBecomesTheBackup) {
  WriteConfig(kOldConfig);
  WriteBytes(home + "TALVORN.BAK", "older backup");
  OpenTestLog();
  SaveSettings();
  EXPECT_EQ(Cfg(), SettingsText());
  EXPECT_EQ(Bak(), kOldConfig);
  EXPECT_EQ(LogText(), "");
  EXPECT_EQ(EntriesInHome(), 3u);  // CFG, BAK and the log: no temporary
}

TEST_F(SaveSettingsTest, HostSpellingOfTheConfigurationIsKept) {
  WriteConfig(kOldConfig, "talvorn.cfg");
  SaveSettings();
  EXPECT_EQ(ReadBytes(home + "talvorn.cfg"), SettingsText());
  EXPECT_EQ(Bak(), kOldConfig);
}

TEST_F(SaveSettingsTest, OtherNameGetsItsOwnBackup) {
  ::Run.CfgName = "MY.INI";
  WriteConfig(kOldConfig, "MY.INI");
  SaveSettings();
  EXPECT_EQ(ReadBytes(home + "MY.INI"), SettingsText());
  EXPECT_EQ(ReadBytes(home + "MY.BAK"), kOldConfig);
}

TEST_F(SaveSettingsTest, ReadOnlyBackupChangesNothingAndLogsNothing) {
  WriteConfig(kOldConfig);
  WriteBytes(home + "TALVORN.BAK", "older backup");
  ASSERT_EQ(platform::SetReadOnly(home + "TALVORN.BAK", true), platform::kNoError);
  OpenTestLog();
  SaveSettings();
  EXPECT_EQ(Cfg(), kOldConfig);
  EXPECT_EQ(Bak(), "older backup");
  EXPECT_EQ(LogText(), "");
  EXPECT_EQ(EntriesInHome(), 3u);
}

TEST_F(SaveSettingsTest, FailedRenameIsLoggedAndLeavesTheConfiguration) {
  WriteConfig(kOldConfig);
  OpenTestLog();
  InjectFault(Operation::kRename, 1, platform::kAccessDenied);
  SaveSettings();
  EXPECT_EQ(Cfg(), kOldConfig);
  EXPECT_EQ(Bak(), kOldConfig);
  EXPECT_EQ(LogText(),
            "! 07:05:09 Could not rename TALVORN.CFG\r\n"
            "! 07:05:09 I/O result: 5\r\n");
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
    platform::SetReadOnly(home + "TALVORN.$$$", read_only);
    SaveSettings();
    EXPECT_EQ(ReadBytes(home + "TALVORN.$$$"), "the operator's");
    EXPECT_EQ(Cfg(), SettingsText());
    EXPECT_EQ(Bak(), kOldConfig);
    EXPECT_FALSE(PathExists(home + "TALVORN.$$1"));
    platform::SetReadOnly(home + "TALVORN.$$$", false);
  }
}

TEST_F(SaveSettingsTest, LinkedConfigurationIsRewrittenAtItsTargetAndStaysALink) {
  MakeDir(dir / "etc");
  WriteBytes(dir / "etc/real.cfg", kOldConfig);
  fs::create_symlink(dir / "etc/real.cfg", home + "TALVORN.CFG");
  SaveSettings();
  EXPECT_TRUE(fs::is_symlink(home + "TALVORN.CFG"));
  EXPECT_EQ(ReadBytes(dir / "etc/real.cfg"), SettingsText());
  EXPECT_EQ(Bak(), kOldConfig);
  EXPECT_EQ(EntriesInHome(), 2u);
}

TEST_F(SaveSettingsTest, MissingConfigurationCannotBeRenamed) {
  OpenTestLog();
  SaveSettings();
  EXPECT_EQ(LogText(),
            "! 07:05:09 Could not rename TALVORN.CFG\r\n"
            "! 07:05:09 I/O result: 2\r\n");
  EXPECT_EQ(EntriesInHome(), 1u);
}

TEST_F(SaveSettingsTest, FailedWriteLeavesTheOldConfigurationUntouched) {
  for (Operation operation :
       {Operation::kCreate, Operation::kWrite, Operation::kClose}) {
    SCOPED_TRACE(static_cast<int>(operation));
    fs::remove(home + "LOG.TXT");
    WriteConfig(kOldConfig);
    OpenTestLog();
    InjectFault(operation, 1, platform::kWriteFault);
    SaveSettings();
    EXPECT_EQ(Cfg(), kOldConfig);
    EXPECT_EQ(LogText(), "! 07:05:09 I/O error while updating CFG file.\r\n");
    EXPECT_EQ(EntriesInHome(), 2u);  // the configuration and the log
  }
}

// Every file operation of the write-back failing in turn, once or from then
// on: the file under the configuration's name is the old one or the new
// one, the old one is always kept somewhere, and no temporary is left.
TEST_F(SaveSettingsTest, NoFaultLeavesAPartialConfiguration) {
  const std::string text = SettingsText();
  for (Operation operation : {Operation::kCreate, Operation::kWrite,
                              Operation::kClose, Operation::kDelete,
                              Operation::kRename}) {
    for (int nth = 1; nth <= 8; ++nth) {
      for (bool persistent : {false, true}) {
        SCOPED_TRACE(std::to_string(static_cast<int>(operation)) + " #" +
                     std::to_string(nth) + (persistent ? " on" : " once"));
        platform::testing::ResetAll();
        fs::remove(home + "TALVORN.CFG");
        WriteConfig(kOldConfig);
        WriteBytes(home + "TALVORN.BAK", "older backup");
        InjectFault(operation, nth, platform::kWriteFault, persistent);
        SaveSettings();
        platform::testing::ResetAll();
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
  SaveSettings();
  EXPECT_EQ(Cfg(), SettingsText());
  EXPECT_EQ(fs::status(home + "TALVORN.CFG").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(fs::status(home + "TALVORN.BAK").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(SaveSettingsTest, ReadOnlyConfigurationCannotBeRenamed) {
  WriteConfig(kOldConfig);
  ASSERT_EQ(platform::SetReadOnly(home + "TALVORN.CFG", true), platform::kNoError);
  OpenTestLog();
  SaveSettings();
  EXPECT_EQ(Cfg(), kOldConfig);
  EXPECT_NE(LogText().find("Could not rename TALVORN.CFG"), std::string::npos);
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
