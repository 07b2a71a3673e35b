// How a launch of a real host program ended, in the words and numbers a
// log line is made of: every way an archiver can fail to run or end badly.
#include <sys/stat.h>

#include "launcher/launcher_state.h"
#include "launcher/run_program.h"
#include "runlog/run_log.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

class LaunchOutcomeTest : public PlatformTest {
 protected:
  void SetUp() override {
    platform::testing::SetEnvironment(host,
                                      {"TMP=" + dir.path(), "PATH=/usr/bin:/bin",
                                       "COMSPEC=" + BuiltProgram("talvorn-command") + " /E:512"});
  }

  LaunchOutcome Launch(const std::string& program, const std::string& arguments,
                       std::int16_t expected) {
    return ProgramLauncher(host, launcher, log).Launch(program, arguments, expected);
  }

  std::string File(const std::string& name, const std::string& text, mode_t mode) {
    std::string path = dir / name;
    WriteBytes(path, text);
    ::chmod(path.c_str(), mode);
    return path;
  }

  LauncherState launcher;
  RunLog log{host};
};

TEST_F(LaunchOutcomeTest, EveryEndInWords) {
  platform::testing::SetChildTimingMs(host, 100, 10'000);
  const struct Case {
    const char* name;
    const char* text;  // nullptr: no file
    mode_t mode;
    LaunchEnd end;
    const char* reason;
    int exit_code, signal;
  } cases[] = {
      {"ok.sh", "#!/bin/sh\nexit 0\n", 0755, LaunchEnd::kSucceeded, "", 0, 0},
      {"code.sh", "#!/bin/sh\nexit 3\n", 0755, LaunchEnd::kExitCode, "ended with code 3", 3, 0},
      {"missing.sh", nullptr, 0, LaunchEnd::kNotFound, "not found", -1, 0},
      {"noexec.sh", "#!/bin/sh\nexit 0\n", 0644, LaunchEnd::kNotExecutable, "not executable",
       -1, 0},
      {"nohashbang.sh", "exit 0\n", 0755, LaunchEnd::kNotAProgram,
       "not a program the host can start (DOS error 11)", -1, 0},
      {"badhashbang.sh", "#!/no/such/shell\nexit 0\n", 0755, LaunchEnd::kNotAProgram,
       "not a program the host can start (DOS error 2)", -1, 0},
      {"killed.sh", "#!/bin/sh\nkill -KILL $$\n", 0755, LaunchEnd::kSignalled,
       "ended by signal 9", -1, 9},
      // Signal 1 is told apart from a missing program, whose result is the same.
      {"hangup.sh", "#!/bin/sh\nkill -HUP $$\n", 0755, LaunchEnd::kSignalled,
       "ended by signal 1", -1, 1},
      {"hangs.sh", "#!/bin/sh\nsleep 60\n", 0755, LaunchEnd::kTimedOut,
       "stopped after the time limit", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir / c.name;
    if (c.text != nullptr) File(c.name, c.text, c.mode);
    LaunchOutcome outcome = Launch(path, "", 0);
    EXPECT_EQ(outcome.succeeded, c.end == LaunchEnd::kSucceeded);
    EXPECT_EQ(outcome.end, c.end);
    EXPECT_EQ(outcome.reason, c.reason);
    EXPECT_EQ(outcome.program, path);
    EXPECT_EQ(outcome.expected, 0);
    EXPECT_EQ(outcome.exit_code, c.exit_code);
    EXPECT_EQ(outcome.signal, c.signal);
  }
  EXPECT_EQ(platform::StopSignal(host), 0);
}

TEST_F(LaunchOutcomeTest, AWordThePathSearchDidNotFind) {
  for (const char* program : {"", "ZIPP"}) {
    SCOPED_TRACE(program);
    LaunchOutcome outcome = Launch(program, "-q", 0);
    EXPECT_EQ(outcome.end, LaunchEnd::kNotFound);
    EXPECT_EQ(outcome.reason, "not found along PATH");
    EXPECT_EQ(outcome.program, program);
  }
}

TEST_F(LaunchOutcomeTest, TheProgramIsNamedAsTheHostSpellsIt) {
  std::string path = File("Pack.sh", "#!/bin/sh\nexit 2\n", 0755);
  LaunchOutcome outcome = Launch(dir / "PACK.SH", "", 2);
  EXPECT_TRUE(outcome.succeeded);
  EXPECT_EQ(outcome.program, path);
  EXPECT_EQ(outcome.exit_code, 2);
}

// COMPRESS is read in upper case: a batch-file archiver is named
// /.../PACK.BAT, and the interpreter must be given the host's pack.bat.
TEST_F(LaunchOutcomeTest, ABatchFileArchiverRunsUnderItsHostSpelling) {
  File("pack.bat", "echo \"$@\" > " + dir / "args\nexit 4\n", 0644);
  LaunchOutcome outcome = Launch(dir / "PACK.BAT", "-a OUT", 4);
  EXPECT_TRUE(outcome.succeeded) << outcome.reason;
  EXPECT_EQ(outcome.program, dir / "pack.bat");
  EXPECT_EQ(ReadBytes(dir / "args"), "-a OUT\n");
}

TEST_F(LaunchOutcomeTest, ArgumentTextsLongerThan255ReachTheChildWhole) {
  File("args.sh", "#!/bin/sh\nfor a; do echo \"$a\"; done > " + dir / "args\n", 0755);
  std::string first(300, 'a'), second(120, 'b');
  ASSERT_TRUE(Launch(dir / "args.sh", first + " " + second, 0).succeeded);
  EXPECT_EQ(ReadBytes(dir / "args"), first + "\n" + second + "\n");
}

}  // namespace
