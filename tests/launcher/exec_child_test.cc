// Launches of real host programs: tiny scripts in the test's directory, as
// git's run-command tests do, and zip as the archiver a sysop configures.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <optional>

#include "launcher/launcher_state.h"
#include "launcher/run_program.h"
#include "platform/dos_machine.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "platform/testing.h"
#include "runlog/run_log.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace {

class ExecChildTest : public PlatformTest {
 protected:
  void SetUp() override {
    std::vector<std::string> environment = {"TMP=" + dir.path(), "PATH=/usr/bin:/bin"};
    environment.insert(environment.end(), extra_environment.begin(), extra_environment.end());
    platform::MachineConfig config;
    config.environment = environment;
    host_.emplace(config);
    run_log.emplace(*host_);
    launcher = LauncherState{};
  }

  std::string Script(const std::string& name, const std::string& body) {
    std::string path = dir / name;
    WriteBytes(path, "#!/bin/sh\n" + body + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
  }

  std::vector<std::string> extra_environment;
  std::optional<platform::Host> host_;
  LauncherState launcher;
  std::optional<RunLog> run_log;
};

TEST_F(ExecChildTest, HowTheChildEndsIsTheLaunchResult) {
  struct Case {
    const char* body;
    LaunchResult result;
  } cases[] = {
      {"exit 0", 0x0000},
      {"exit 3", 0x0003},
      {"exit 255", 0x00FF},
      {"kill -INT $$", 0x0100},
      {"kill -KILL $$", 0x0209},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    EXPECT_EQ(ExecSwapped(*host_, launcher, Script("child", c.body), ""), c.result);
  }
  EXPECT_EQ(ExecSwapped(*host_, launcher, dir / "missing", ""), launch::kProgramMissing);
  WriteBytes(dir / "plain", "not a program\n");
  ::chmod((dir / "plain").c_str(), 0755);
  EXPECT_EQ(ExecSwapped(*host_, launcher, dir / "plain", ""), 0x030B);
}

TEST_F(ExecChildTest, RunProgramIsTrueOnlyForTheExpectedExitCode) {
  std::string child = Script("child", "exit 3");
  EXPECT_TRUE(ProgramLauncher(*host_, launcher, *run_log).Run(child, "", 3));
  EXPECT_FALSE(ProgramLauncher(*host_, launcher, *run_log).Run(child, "", 0));
  EXPECT_FALSE(ProgramLauncher(*host_, launcher, *run_log)
                   .Run(Script("int", "kill -INT $$"), "", 0x0100 & 0xFF));
}

TEST_F(ExecChildTest, ABatchFileNeedsACommandInterpreter) {
  std::string batch = Script("HOOK.BAT", "echo \"$@\" > \"" + dir.path() + "params\"");
  EXPECT_EQ(ExecSwapped(*host_, launcher, batch, "a b"), launch::kNoInterpreter);

  platform::testing::SetEnvironment(
      *host_, {"TMP=" + dir.path(), "COMSPEC=" + BuiltProgram("talvorn-command") + " /E:512"});
  launcher = LauncherState{};
  EXPECT_EQ(ExecSwapped(*host_, launcher, batch, "/tmp/ GROUP /out/ /home/"), 0);
  EXPECT_EQ(ReadBytes(dir / "params"), "/tmp/ GROUP /out/ /home/\n");
}

TEST_F(ExecChildTest, OutputAndErrorAreRedirectedReplacedOrAppended) {
  std::string child = Script("child", "echo out; echo err >&2");
  std::string out = dir / "out.txt";
  std::string err = dir / "err.txt";
  ASSERT_EQ(ExecSwapped(*host_, launcher, child, ">" + out + " >&" + err), 0);
  ASSERT_EQ(ExecSwapped(*host_, launcher, child, ">>" + out + " >&>" + err), 0);
  EXPECT_EQ(ReadBytes(out), "out\nout\n");
  EXPECT_EQ(ReadBytes(err), "err\nerr\n");
  ASSERT_EQ(ExecSwapped(*host_, launcher, child, ">" + out), 0);
  EXPECT_EQ(ReadBytes(out), "out\n");

  WriteBytes(dir / "in.txt", "from a file\n");
  ASSERT_EQ(
      ExecSwapped(*host_, launcher, Script("cat", "cat"), "<" + dir.path() + "in.txt >" + out), 0);
  EXPECT_EQ(ReadBytes(out), "from a file\n");
}

TEST_F(ExecChildTest, ARedirectionIntoAMissingDirectoryLeavesTheHandlesAlone) {
  auto table = [this] {
    platform::DosMachine& machine = host_->machine();
    const std::uint8_t* entries =
        machine.Bytes(machine.PrefixSegment(), platform::kPrefixHandleTable);
    return std::string(reinterpret_cast<const char*>(entries), 20);
  };
  std::string before = table();
  std::string child = Script("child", "echo out");
  EXPECT_EQ(ExecSwapped(*host_, launcher, child, ">" + dir.path() + "none/out.txt"), 0x0603);
  EXPECT_EQ(table(), before);
  EXPECT_EQ(ExecSwapped(*host_, launcher, child, ">" + dir.path() + "out.txt"), 0);
  EXPECT_EQ(ReadBytes(dir / "out.txt"), "out\n");
  EXPECT_EQ(table(), before);
}

TEST_F(ExecChildTest, TheChildDoesNotInheritTheProgramsOpenFiles) {
  platform::FileHandle log;
  ASSERT_EQ(platform::CreateFile(*host_, dir / "TALVORN.LOG", &log), platform::kNoError);
  std::string probe = Script("probe",
                             "for fd in /proc/$$/fd/*; do\n"
                             "  case $(readlink \"$fd\") in *TALVORN.LOG) exit 1;; esac\n"
                             "done\n"
                             "exit 0");
  EXPECT_EQ(ExecSwapped(*host_, launcher, probe, ""), 0);
  // And the handle is good again afterwards.
  EXPECT_EQ(platform::WriteFile(*host_, log, "line\r\n", 6), platform::kNoError);
  EXPECT_EQ(platform::CloseFile(*host_, &log), platform::kNoError);
  EXPECT_EQ(ReadBytes(dir / "TALVORN.LOG"), "line\r\n");
}

TEST_F(ExecChildTest, ZipGivenDirectoryStarDotStarPacksEveryFile) {
  MakeDir(dir / "work/COMP");
  for (const char* name : {"A.FAQ", "B.FAQ", "CONTENTS.LST", "DESCRIPT.ION", "FILE_ID.DIZ"}) {
    WriteBytes(dir / (std::string("work/COMP/") + name), name);
  }
  MakeDir(dir / "out");
  ASSERT_TRUE(ProgramLauncher(*host_, launcher, *run_log).Run("/usr/bin/ZIP",
                         "-j -q " + dir.path() + "out/COMP " + dir.path() + "work/COMP/*.*", 0));
  ProgramRun listing = RunBuiltProgram("/usr/bin/unzip", {"-Z1", dir / "out/COMP.zip"});
  EXPECT_EQ(listing.exit_code, 0);
  std::string names = listing.output;
  for (const char* name : {"A.FAQ", "B.FAQ", "CONTENTS.LST", "DESCRIPT.ION", "FILE_ID.DIZ"}) {
    EXPECT_NE(names.find(name), std::string::npos) << name;
  }
}

TEST_F(ExecChildTest, TheWholeArgumentTextReachesTheChild) {
  std::string child = Script("child", "echo \"$@\" > \"" + dir.path() + "args\"");
  std::string long_text(200, 'x');
  ASSERT_EQ(ExecSwapped(*host_, launcher, child, "first " + long_text), 0);
  EXPECT_EQ(ReadBytes(dir / "args"), "first " + long_text + "\n");
}

}  // namespace
