// Preparing a launch: missing programs, batch files through the command
// interpreter, and redirections taken off the argument text.
#include "launcher/command_line.h"

#include "launcher_fixture.h"
#include "platform/testing.h"

namespace {

class CommandLineTest : public LauncherTest {
 protected:
  void SetUp() override {
    LauncherTest::SetUp();
    MakeProgram("shell");
    MakeProgram("PACK.BAT");
    MakeProgram("pack.bat");
    MakeProgram("zip");
  }
  void TearDown() override {
    ReleaseRedirections(host, &targets);
    LauncherTest::TearDown();
  }

  LaunchResult Prepare(const std::string& program_path, const std::string& argument_text) {
    program = InDir(program_path);
    arguments = InDir(argument_text);
    return PrepareCommandLine(host, launcher, &program, &arguments, &targets);
  }

  std::string program, arguments;
  RedirectionTargets targets;
};

TEST_F(CommandLineTest, BatchFileRunsThroughTheInterpreter) {
  platform::testing::SetEnvironment(host, {"COMSPEC=  " + dir / "shell /E:512"});
  ASSERT_EQ(Prepare("$DPACK.BAT", "-a OUT/X >NUL"), 0);
  EXPECT_EQ(program, dir / "shell");
  EXPECT_EQ(arguments, InDir("/E:512 /c $DPACK.BAT -a OUT/X "));
  EXPECT_EQ(TargetText(targets.Out), "NUL");
}

TEST_F(CommandLineTest, ProgramsRunDirectlyWithTheirArguments) {
  platform::testing::SetEnvironment(host, {"COMSPEC=" + dir / "shell"});
  for (const char* name : {"$Dzip", "$Dpack.bat"}) {
    SCOPED_TRACE(name);
    ASSERT_EQ(Prepare(name, "-r $DOUT.ZIP *.*"), 0);
    EXPECT_EQ(program, InDir(name));
    EXPECT_EQ(arguments, InDir("-r $DOUT.ZIP *.*"));
  }
}

TEST_F(CommandLineTest, FailuresOfThePreparation) {
  struct Case {
    const char* comspec;
    const char* program;
    const char* arguments;
    LaunchResult result;
  } const cases[] = {
      {"$Dshell", "$DMISSING", "a", launch::kProgramMissing},
      {"$Dshell", "$D", "a", launch::kProgramMissing},  // a directory
      {"", "$DPACK.BAT", "a", launch::kNoInterpreter},
      {"$DMISSING", "$DPACK.BAT", "a", launch::kNoInterpreter},
      {"$Dshell", "$Dzip", "a >", 0x600},
      {"$Dshell", "$DPACK.BAT", "a <in <in2", 0x600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program + std::string(" ") + c.arguments);
    platform::testing::SetEnvironment(host, {"COMSPEC=" + InDir(c.comspec)});
    launcher = LauncherState{};
    EXPECT_EQ(Prepare(c.program, c.arguments), c.result);
    ReleaseRedirections(host, &targets);
  }
  EXPECT_EQ(platform::HeapInUse(host), 0u);
}

TEST_F(CommandLineTest, BadRedirectionLeavesEarlierTargetsToRelease) {
  platform::testing::SetEnvironment(host, {});
  ASSERT_EQ(Prepare("$Dzip", "a <in >"), 0x600);
  EXPECT_EQ(TargetText(targets.In), "in");
  EXPECT_EQ(arguments, "a <in >");
}

}  // namespace
