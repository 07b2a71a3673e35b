// Whole runs of talvorn: the banner, the help text and the switches.
#include <filesystem>

#include "support/run_program.h"
#include "support/temp_dir.h"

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

class DriverRunTest : public ::testing::Test {
 protected:
  ProgramRun Talvorn(const std::vector<std::string>& arguments) {
    return RunBuiltProgram(BuiltProgram("talvorn"), arguments, home.path(),
                           {"TALVORN=" + home.path()});
  }
  std::size_t EntriesInHome() {
    return static_cast<std::size_t>(std::distance(
        std::filesystem::directory_iterator(home.path()), std::filesystem::directory_iterator()));
  }
  ScopedTempDir home;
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

// A home directory that leaves no room for its separator would be cut into
// a sibling's name ("...homeERROR.LOG"): nothing is written, anywhere.
TEST_F(DriverRunTest, HomeDirectoryTooLongForItsSeparatorEndsWithCode2) {
  std::string long_home = home.path() + std::string(79 - home.path().size(), 'H');
  std::filesystem::create_directory(long_home);
  WriteBytes(long_home + "/TALVORN.CFG", "");
  ProgramRun run = RunBuiltProgram(BuiltProgram("talvorn"), {}, home.path(),
                                   {"TALVORN=" + long_home});
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_TRUE(run.output.ends_with("Home directory too long.. Cannot continue.\r\n"))
      << run.output;
  EXPECT_EQ(run.errors, "Home directory too long.. Cannot continue.\n");
  EXPECT_EQ(EntriesInHome(), 1u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(long_home),
                          std::filesystem::directory_iterator()),
            1);
}

// A switch that no switch word begins does nothing at all: a typing slip
// must never do a night's run.
TEST_F(DriverRunTest, UnknownSwitchIsRefusedAndNothingIsDone) {
  WriteBytes(home.path() + "TALVORN.CFG", "");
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
  WriteBytes(home.path() + "TALVORN.CFG", "FAQPATH = \"/nonexistent/\";");
  EXPECT_EQ(Talvorn({"-NoCleanUp"}).exit_code, 2);
  EXPECT_EQ(Talvorn({"-NoCleanUp"}).output.find("Unknown switch"), std::string::npos);
}

TEST_F(DriverRunTest, VersionShowsTheNameAndVersionOnly) {
  ProgramRun run = Talvorn({"--version"});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.output, "Talvorn 1.0 - FAQ intake and TIC packaging, 03 Jun 1994\r\n");
  EXPECT_EQ(EntriesInHome(), 0u);
}

}  // namespace
