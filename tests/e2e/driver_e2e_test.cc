// Whole runs of talvorn: the banner, the help text and the switches.
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/night_fixture.h"

namespace {

const char kHelp[] =
    "Commandline parameters:\r\n"
    "\r\n"
    "  -DelLogs     Delete Talvorn logfiles.\r\n"
    "  -NoSearch    Skip the search for new FAQS.\r\n"
    "  -NoClean     Skip the compression and deletion of found FAQS.\r\n"
    "  -KeepCFG     Don't update CFG file.\r\n"
    "  -Rescan      Rescan for FAQ's, ignore lastcheck value.\r\n"
    "  -CFG=<Name>  Use an other CFG file.\r\n"
    "  -Report      Show what a run would do, change nothing.\r\n"
    "  -Check       Check TALVORN.CFG, EXTRACT.LST and what a run needs.\r\n"
    "  -h, --help   Show this help; --version shows the version.\r\n";

std::size_t CountLines(const std::string& text) {
  std::size_t lines = 0;
  for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) {
    ++lines;
  }
  return lines;
}

// The runs start in the home, so that a file written to either shows.
class DriverRunTest : public NightTest {
 protected:
  void SetUp() override {
    NightTest::SetUp();
    cwd = home;
  }
  std::size_t EntriesInHome() {
    return static_cast<std::size_t>(std::distance(
        std::filesystem::directory_iterator(home), std::filesystem::directory_iterator()));
  }
};

TEST_F(DriverRunTest, HelpShowsBannerAndHelpAndTouchesNoFile) {
  for (auto arguments : std::vector<std::vector<std::string>>{
           {"-?"}, {"/?"}, {"-Rescan", "-?", "-DelLogs"}, {"-h"}, {"--help"}, {"--HELP"},
           {"-?", "-Bogus"}}) {
    ProgramRun run = Talvorn(arguments);
    EXPECT_EQ(run.exit_code, 0);
    ASSERT_GT(run.output.size(), sizeof kHelp - 1);
    std::string banner = run.output.substr(0, run.output.size() - (sizeof kHelp - 1));
    EXPECT_EQ(CountLines(banner), 3u);
    EXPECT_NE(banner.find("Talvorn"), std::string::npos);
    EXPECT_NE(banner.find("1.0"), std::string::npos);
    EXPECT_NE(banner.find("03 Jun 1994"), std::string::npos);
    EXPECT_EQ(run.output.substr(banner.size()), kHelp);
    EXPECT_EQ(run.output.find("Ready..."), std::string::npos);
    EXPECT_EQ(EntriesInHome(), 0u);
  }
}

// A home directory longer than the longest path would have to be cut into
// another one; nothing is written anywhere, and the console and stderr say
// why.
TEST_F(DriverRunTest, HomeDirectoryLongerThanTheLongestPathEndsWithCode2) {
  std::string long_home = home;
  while (long_home.size() <= 1023) long_home += std::string(200, 'H') + "/";
  std::filesystem::create_directories(long_home);
  WriteBytes(long_home + "TALVORN.CFG", "");
  ProgramRun run = Talvorn({}, {"TALVORN=" + long_home});
  EXPECT_EQ(run.exit_code, 2);
  const std::string message = "Home directory too long.. Cannot continue. TALVORN is " +
                              long_home + ": " + std::to_string(long_home.size()) +
                              " characters, more than 1023";
  EXPECT_TRUE(run.output.ends_with(message + "\r\n")) << run.output;
  EXPECT_EQ(run.errors, message + "\n");
  EXPECT_EQ(EntriesInHome(), 1u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(long_home),
                          std::filesystem::directory_iterator()),
            1);
}

// A switch that no switch word begins does nothing at all: a typing slip
// must never do a night's run.
TEST_F(DriverRunTest, UnknownSwitchIsRefusedAndNothingIsDone) {
  WriteBytes(home + "TALVORN.CFG", "");
  for (auto arguments : std::vector<std::vector<std::string>>{
           {"??"}, {"-Reprot"}, {"--report"}, {"-Rescan", "--version2"}, {""}}) {
    ProgramRun run = Talvorn(arguments);
    EXPECT_EQ(run.exit_code, 2);
    std::string word = arguments.back().empty() ? "\"\"" : arguments.back();
    EXPECT_EQ(run.errors, "Unknown switch " + word + "; talvorn -? lists the switches\n");
    EXPECT_EQ(run.output.find("Commandline parameters:"), std::string::npos);
    EXPECT_EQ(EntriesInHome(), 1u);
  }
  // Text after a switch word does not matter.
  WriteBytes(home + "TALVORN.CFG", "FAQPATH = \"/nonexistent/\";");
  EXPECT_EQ(Talvorn({"-NoCleanUp"}).exit_code, 2);
  EXPECT_EQ(Talvorn({"-NoCleanUp"}).output.find("Unknown switch"), std::string::npos);
}

TEST_F(DriverRunTest, VersionShowsTheNameAndVersionOnly) {
  ProgramRun run = Talvorn({"--version"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "Talvorn 1.0 - FAQ intake and TIC packaging, 03 Jun 1994\r\n");
  EXPECT_EQ(EntriesInHome(), 0u);
}

// Without TALVORN the program's own directory is the home only when the
// configuration is there: an installed program's directory gets no file.
TEST_F(DriverRunTest, WithoutTalvornTheProgramsDirectoryNeedsItsConfiguration) {
  std::string bin = home + "bin/";
  std::filesystem::create_directory(bin);
  std::filesystem::copy_file(BuiltProgram("talvorn"), bin + "talvorn");
  ScopedTempDir elsewhere;
  for (const std::string& cfg : {std::string("-CFG=NIGHT"), std::string()}) {
    SCOPED_TRACE(cfg);
    std::vector<std::string> arguments = {"-NoClean"};
    if (!cfg.empty()) arguments.push_back(cfg);
    ProgramRun run = RunBuiltProgram(bin + "talvorn", arguments, elsewhere.path(), {"-TALVORN"});
    EXPECT_EQ(run.exit_code, 2);
    std::string name = cfg.empty() ? "TALVORN.CFG" : "NIGHT.CFG";
    EXPECT_EQ(run.errors, "TALVORN is not set and the program's directory " + bin +
                              " holds no " + name +
                              ": set TALVORN to the home directory.. Cannot continue.\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(bin),
                            std::filesystem::directory_iterator()),
              1);
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
  }
  // With its configuration there, it is the home as before.
  std::filesystem::create_directory(bin + "spool");
  WriteBytes(bin + "TALVORN.CFG", "FAQPATH = \"" + bin + "spool\"; TMPPATH = \"" + bin +
                                      "tmp\"; OUTPATH = \"" + bin + "out\"; LOGFILE = \"T.LOG\";");
  WriteBytes(bin + "EXTRACT.LST", "");
  ProgramRun run = RunBuiltProgram(bin + "talvorn", {"-NoClean"}, elsewhere.path(), {"-TALVORN"});
  EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
  EXPECT_TRUE(std::filesystem::exists(bin + "T.LOG"));
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere.path()));
}

}  // namespace
