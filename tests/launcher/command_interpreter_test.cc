// COMSPEC into interpreter and parameters, the COMMAND.COM fallback, and an
// interpreter that holds for the run once found.
#include "launcher/command_interpreter.h"

#include <optional>

#include "launcher_fixture.h"
#include "platform/testing.h"

namespace {

class CommandInterpreterTest : public LauncherTest {
 protected:
  void SetComspec(const std::string& value) {
    platform::testing::SetEnvironment(host, {"COMSPEC=" + InDir(value)});
  }
};

TEST_F(CommandInterpreterTest, SplitsComspecOrFallsBack) {
  struct Case {
    std::optional<const char*> comspec;  // unset when empty
    bool command_com;                    // COMMAND.COM in the current directory
    const char* interpreter;
    const char* parameters;
  } const cases[] = {
      {std::nullopt, false, "", ""},
      {std::nullopt, true, "COMMAND.COM", ""},
      {"", true, "COMMAND.COM", ""},
      {"$DMISSING", false, "", ""},
      {"$DMISSING /E:512", true, "COMMAND.COM", ""},
      {"$D", true, "COMMAND.COM", ""},  // a directory
      {"$Dshell", true, "$Dshell", ""},
      {"  $Dshell /E:512", false, "$Dshell", "/E:512 "},
      {"\t$Dshell \t/E:512 /P", false, "$Dshell", "/E:512 /P "},
      {"$Dshell;/E:512", false, "$Dshell", ";/E:512 "},
      {"$Dshell   ", false, "$Dshell", ""},
      {"$Dshell/E:512", true, "COMMAND.COM", ""},  // "/" is part of the path
      {"$DDOS.BAT x", false, "$DDOS.BAT", "x "},   // a batch file is kind 2
  };
  MakeProgram("shell");
  MakeProgram("DOS.BAT");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.comspec.value_or("(unset)"));
    if (c.command_com) {
      MakeProgram("COMMAND.COM");
    } else {
      platform::DeleteFile(host, dir / "COMMAND.COM");
    }
    platform::testing::SetEnvironment(host, {});
    if (c.comspec) SetComspec(*c.comspec);
    launcher = LauncherState{};
    launcher.InterpreterParameters = "stale ";
    ResolveCommandInterpreter(host, launcher);
    EXPECT_EQ(launcher.CommandInterpreter, InDir(c.interpreter));
    EXPECT_EQ(launcher.InterpreterParameters, c.parameters);
  }
}

TEST_F(CommandInterpreterTest, ParametersKeep128CharactersOfWhatFollows) {
  MakeProgram("shell");
  SetComspec("$Dshell " + std::string(200, 'p'));
  ResolveCommandInterpreter(host, launcher);
  // The cut counts the blank that ends the name; one blank closes them.
  EXPECT_EQ(launcher.InterpreterParameters, std::string(127, 'p') + " ");
}

// Longer than the launcher's text, COMSPEC is not used: its first 255
// characters name another program.
TEST_F(CommandInterpreterTest, AComspecTooLongToHoldIsNotCut) {
  std::string name(255 - dir.path().size(), 's');
  MakeProgram(name);
  ASSERT_EQ((dir / name).size(), 255u);
  SetComspec("$D" + name + "ZZZ /E:512");
  ResolveCommandInterpreter(host, launcher);
  EXPECT_NE(launcher.CommandInterpreter, dir / name);
}

TEST_F(CommandInterpreterTest, FoundInterpreterHoldsUntilReset) {
  MakeProgram("shell");
  MakeProgram("other");
  SetComspec("$Dshell /E:512");
  ResolveCommandInterpreter(host, launcher);
  SetComspec("$Dother");
  ResolveCommandInterpreter(host, launcher);
  EXPECT_EQ(launcher.CommandInterpreter, InDir("$Dshell"));
  EXPECT_EQ(launcher.InterpreterParameters, "/E:512 ");
  launcher = LauncherState{};
  ResolveCommandInterpreter(host, launcher);
  EXPECT_EQ(launcher.CommandInterpreter, InDir("$Dother"));
  EXPECT_EQ(launcher.InterpreterParameters, "");
}

TEST_F(CommandInterpreterTest, NoInterpreterIsTriedAgainAtTheNextLaunch) {
  ResolveCommandInterpreter(host, launcher);
  EXPECT_EQ(launcher.CommandInterpreter, "");
  MakeProgram("COMMAND.COM");
  ResolveCommandInterpreter(host, launcher);
  EXPECT_EQ(launcher.CommandInterpreter, "COMMAND.COM");
}

}  // namespace
