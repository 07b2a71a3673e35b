// Whole runs of talvorn around its configuration: the file read at the
// start and rewritten at the end, the other file of -CFG=, the ends written
// to ERROR.LOG, the range lines of the run log and -DelLogs.
#include <string>

#include "e2e/night_fixture.h"

namespace {

const char kConfig[] =
    "FAQPATH     = \"spool\";\r\n"
    "TMPPATH     = \"work\";\r\n"
    "OUTPATH     = \"out\";\r\n"
    "LASTCHECK   = 5;\r\n"
    "LOGFILE     = \"TALVORN.LOG\";\r\n"
    "LOGLEVEL    = 3;\r\n"
    "COMPRESS    = \"NOARC.EXE -a\";\r\n"
    "OKVALUE     = 0;\r\n";

// kConfig with another LASTCHECK.
std::string WithLastCheck(const std::string& number) {
  std::string text = kConfig;
  return text.replace(text.find("= 5;"), 4, "= " + number + ";");
}

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() &&
         text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The working directory holds the spool; the home directory, named by
// TALVORN, the configuration and the logs.
class ConfigRunTest : public NightTest {
 protected:
  void SetUp() override {
    NightTest::SetUp();
    for (const char* name : {"5", "6", "7"}) {
      WriteArticle(dir / "spool/" + name, "Not a FAQ posting.\r\n");
    }
    WriteExtractList("");
  }
};

TEST_F(ConfigRunTest, RunRewritesTheConfigurationWithTheNewLastCheck) {
  WriteBytes(home + "TALVORN.CFG", kConfig);
  ProgramRun run = Talvorn({});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_TRUE(EndsWith(run.output, "Ready...\r\n")) << run.output;
  EXPECT_EQ(Read("TALVORN.BAK"), kConfig);
  // Only LASTCHECK changes: the relative paths stay as the sysop wrote them.
  std::string config = Read("TALVORN.CFG");
  EXPECT_EQ(config, WithLastCheck("7"));
  EXPECT_TRUE(PathExists(dir / "work"));
  EXPECT_TRUE(PathExists(dir / "out"));
  EXPECT_TRUE(Read("TALVORN.LOG").starts_with("\xFE LogFile for: "));

  // The next run starts after the number stored.
  ProgramRun again = Talvorn({});
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_TRUE(Has(Read("TALVORN.LOG"), "No new msgfiles found."));
  EXPECT_EQ(Read("TALVORN.CFG"), config);
  EXPECT_EQ(Read("TALVORN.BAK"), config);
}

TEST_F(ConfigRunTest, KeepCfgLeavesTheConfiguration) {
  WriteBytes(home + "TALVORN.CFG", kConfig);
  ProgramRun run = Talvorn({"-KeepCFG"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(Read("TALVORN.CFG"), kConfig);
  EXPECT_FALSE(PathExists(home + "TALVORN.BAK"));
  EXPECT_TRUE(Has(Read("TALVORN.LOG"), "KeepCFG parameter found.. Keeping the old CFG."));
}

TEST_F(ConfigRunTest, OtherConfigurationFileIsReadAndRewritten) {
  WriteBytes(home + "TALVORN.CFG", kConfig);
  WriteBytes(home + "OTHER.CFG", WithLastCheck("1"));
  ProgramRun run = Talvorn({"-cfg=other"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(Read("TALVORN.CFG"), kConfig);
  EXPECT_EQ(Read("OTHER.BAK"), WithLastCheck("1"));
  EXPECT_EQ(Read("OTHER.CFG"), WithLastCheck("7"));
  EXPECT_TRUE(Has(Read("TALVORN.LOG"), "> ") &&
              Has(Read("TALVORN.LOG"), " Using: OTHER.CFG\r\n"));
}

TEST_F(ConfigRunTest, UnusableConfigurationEndsInErrorLog) {
  // The words stored tools look for come first; the path and the host's
  // reason follow.
  struct {
    const char* config;
    const char* start;
    std::string error;
  } cases[] = {
      {nullptr, "TALVORN.CFG not found... ",
       "TALVORN.CFG not found... " + home + "TALVORN.CFG: No such file or directory\n"},
      {"FAQPATH = \"nospool\";", "FAQPath not found.. Cannot continue. ",
       "FAQPath not found.. Cannot continue. FAQPATH \"nospool\", relative to the current "
       "directory, is " + dir / "nospool/: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.start);
    std::remove((home + "ERROR.LOG").c_str());
    if (c.config != nullptr) WriteBytes(home + "TALVORN.CFG", c.config);
    ProgramRun run = Talvorn({});
    EXPECT_EQ(run.exit_code, 2);
    EXPECT_EQ(run.errors, c.error);
    EXPECT_FALSE(Has(run.output, "Ready...")) << run.output;
    EXPECT_FALSE(Has(run.output, "Use Talvorn -?")) << run.output;
    std::string log = Read("ERROR.LOG");
    EXPECT_TRUE(log.starts_with("\xFE LogFile for: ")) << log;
    EXPECT_TRUE(Has(log, c.start)) << log;
    EXPECT_FALSE(PathExists(home + "TALVORN.LOG"));
  }
}

TEST_F(ConfigRunTest, RangeLinesOfTheRunLog) {
  struct {
    const char* extra;
    std::vector<std::string> arguments;
    const char* logged;
    std::vector<const char*> not_logged;
  } cases[] = {
      {"", {}, "No new msgfiles found.", {"Rescan requested."}},
      {"", {"-Rescan"}, "Rescan requested.",
       {"No new msgfiles found.", "LowSpace option"}},
      {"LOWSPACE = TRUE;", {"-Rescan"}, "LowSpace option, rescan forced.",
       {"Rescan requested."}},
      {"LOWSPACE = TRUE;", {}, "LowSpace option, rescan forced.",
       {"Rescan requested.", "No new msgfiles found."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extra + (c.arguments.empty() ? "" : " " + c.arguments[0]));
    std::remove((home + "TALVORN.LOG").c_str());
    WriteBytes(home + "TALVORN.CFG", c.extra + WithLastCheck("7"));
    ProgramRun run = Talvorn(c.arguments);
    ASSERT_EQ(run.exit_code, 0) << run.output;
    std::string log = Read("TALVORN.LOG");
    EXPECT_TRUE(Has(log, c.logged)) << log;
    for (const char* text : c.not_logged) EXPECT_FALSE(Has(log, text)) << log;
  }
}

TEST_F(ConfigRunTest, DelLogsStartsAFreshLog) {
  WriteBytes(home + "TALVORN.CFG", kConfig);
  WriteBytes(home + "TALVORN.LOG", "an earlier run\r\n");
  WriteBytes(home + "ERROR.LOG", "kept\r\n");
  ProgramRun run = Talvorn({"-DelLogs"});
  EXPECT_EQ(run.exit_code, 0) << run.output;
  std::string log = Read("TALVORN.LOG");
  EXPECT_TRUE(log.starts_with("\xFE LogFile for: ")) << log;
  EXPECT_FALSE(Has(log, "an earlier run"));
  EXPECT_TRUE(EndsWith(log, "= " + std::string(78, '=') + "\r\n\r\n")) << log;
  EXPECT_EQ(Read("ERROR.LOG"), "kept\r\n");
}

// A LOGFILE pattern that matches the program's own files deletes only the
// logs among them (-KeepCFG, so that the configuration read is the one
// checked).
TEST_F(ConfigRunTest, DelLogsNeverDeletesTheProgramsOwnFiles) {
  const char* kept[] = {"TALVORN.CFG", "TALVORN.BAK", "EXTRACT.LST", "TALVORN.UNK",
                        "FAQHEAD.TXT", "FAQTAIL.TXT", "DOFAQS.BAT",  "TALVORN.SPL",
                        "TALVORN.SP$"};
  for (const char* pattern : {"TALVORN.*", "*.*", "*.LST"}) {
    SCOPED_TRACE(pattern);
    for (const char* name : kept) WriteBytes(home + name, name);
    WriteBytes(home + "EXTRACT.LST", "# EXTRACT.LST");
    WriteBytes(home + "TALVORN.LOG", "an earlier run\r\n");
    WriteBytes(home + "OLD.LST", "old\r\n");
    WriteBytes(home + "TALVORN.CFG", "FAQPATH = \"spool\"; TMPPATH = \"work\"; OUTPATH = \"out\"; "
                                     "LOGLEVEL = 3; LOGFILE = \"" +
                                         std::string(pattern) +
                                         "\"; UNKNOWN = \"talvorn.unk\";");
    ProgramRun run = Talvorn({"-DelLogs", "-KeepCFG", "-NoSearch", "-NoClean"});
    EXPECT_EQ(run.exit_code, 0) << run.output;
    for (const char* name : kept) EXPECT_TRUE(PathExists(home + name)) << name;
    EXPECT_EQ(Read("TALVORN.BAK"), "TALVORN.BAK");
    std::string pattern_text = pattern;
    EXPECT_EQ(PathExists(home + "TALVORN.LOG"), pattern_text == "*.LST");
    EXPECT_EQ(PathExists(home + "OLD.LST"), pattern_text == "TALVORN.*");
  }
}

}  // namespace
