// ProgramLauncher: which launch result matches which expected exit code, the
// texts handed on uncut at 127, and the refusal of a program path too
// long to be given whole.
#include "launcher/run_program.h"

#include <string>
#include <vector>

#include "runlog/run_log.h"
#include "support/temp_dir.h"

namespace {

class RunProgramTest : public PlatformTest {
 protected:
  // Every launch returns `result` and is recorded.
  void FakeResult(LaunchResult result) {
    launcher.FakeLaunch = [this, result](const std::string& program,
                                         const std::string& arguments) {
      launches.push_back({program, arguments});
      return result;
    };
  }

  LauncherState launcher;
  RunLog log{host};

  struct Launch {
    std::string program, arguments;
  };
  std::vector<Launch> launches;
};

TEST_F(RunProgramTest, MatchesTheExpectedValueAsSixteenBits) {
  struct Row {
    LaunchResult result;
    std::int16_t expected;
    bool matches;
  } rows[] = {
      {0, 0, true},          {3, 3, true},         {255, 255, true},
      {1, 0, false},         {0x0100, 0, false},   {0x0103, 3, false},
      {0x0203, 3, false},    {0x0201, 1, false},   {0x0300, 0, false},
      {0xFFFF, -1, true},    {0x00FF, -1, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << "result " << row.result << " expected " << row.expected);
    FakeResult(row.result);
    EXPECT_EQ(ProgramLauncher(host, launcher, log).Run("/usr/bin/zip", "-q", row.expected),
              row.matches);
  }
}

// Each result names one end: the launcher's own failures share no value
// with a child's end (signal 1, signal 7, Ctrl-C).
TEST_F(RunProgramTest, EachResultIsSortedIntoOneEnd) {
  const struct Row {
    LaunchResult result;
    LaunchEnd end;
    int signal;
    std::string reason;
  } rows[] = {
      {0x0201, LaunchEnd::kSignalled, 1, "ended by signal 1"},
      {0x0207, LaunchEnd::kSignalled, 7, "ended by signal 7"},
      {0x0100, LaunchEnd::kInterrupted, 0, "ended by Ctrl-C"},
      {launch::kProgramMissing, LaunchEnd::kNotFound, 0, "not found"},
      {launch::kNoInterpreter, LaunchEnd::kNoInterpreter, 0,
       "a batch file, and no command interpreter to run it"},
      {launch::kNoSwapTarget, LaunchEnd::kNotLaunched, 0,
       "could not be launched: no swap target (no EMS, no XMS, no usable swap directory)"},
      {launch::kBadRedirections, LaunchEnd::kNotLaunched, 0,
       "could not be launched: a redirection in its argument text names no file, or gives "
       "standard input, output or error twice"},
      {launch::kRedirectionRefused + 5, LaunchEnd::kNotLaunched, 0,
       "could not be launched: a file its argument text redirects to or from cannot be opened "
       "(DOS error 5)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.reason);
    FakeResult(row.result);
    LaunchOutcome outcome = ProgramLauncher(host, launcher, log).Launch("/usr/bin/zip", "-q", 0);
    EXPECT_FALSE(outcome.succeeded);
    EXPECT_EQ(outcome.end, row.end);
    EXPECT_EQ(outcome.signal, row.signal);
    EXPECT_EQ(outcome.reason, row.reason);
  }
}

TEST_F(RunProgramTest, ArgumentsAreHandedOnWhole) {
  FakeResult(0);
  std::string long_tail(200, 'a');
  EXPECT_TRUE(ProgramLauncher(host, launcher, log).Run("/bin/arc", long_tail, 0));
  EXPECT_TRUE(ProgramLauncher(host, launcher, log).Run("/bin/arc", std::string(3000, 'b'), 0));
  ASSERT_EQ(launches.size(), 2u);
  EXPECT_EQ(launches[0].arguments, long_tail);
  EXPECT_EQ(launches[1].arguments, std::string(3000, 'b'));
  EXPECT_EQ(launches[0].program, "/bin/arc");
}

TEST_F(RunProgramTest, AProgramPathOver81CharactersIsNeverRun) {
  FakeResult(0);
  std::string at_limit = "/" + std::string(80, 'p');
  EXPECT_TRUE(ProgramLauncher(host, launcher, log).Run(at_limit, "", 0));
  EXPECT_FALSE(ProgramLauncher(host, launcher, log).Run(at_limit + "x", "", 0));
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].program, at_limit);
}

}  // namespace
