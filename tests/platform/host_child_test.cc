// The host child process: how its end is told, the arguments a command
// tail gives it, and that it gets exactly the descriptors and environment
// it is given. The children are tiny scripts in the temporary directory.
#include "platform/host.h"
#include "platform/host_child.h"
#include "platform/internal.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "platform/testing.h"
#include "support/temp_dir.h"

namespace {

using Kind = platform::HostChildEnd::Kind;

class HostChildTest : public PlatformTest {
 protected:
  std::string Script(const std::string& name, const std::string& body) {
    std::string path = dir / name;
    WriteBytes(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
    return path;
  }

  // Runs `program` with its output going to a file; returns the end.
  platform::HostChildEnd Run(const std::string& program, const std::string& tail = "",
                             std::vector<std::string> environment = {}) {
    platform::FileHandle out;
    EXPECT_EQ(platform::CreateFile(host, dir / "out.txt", &out), platform::kNoError);
    platform::HostChildRequest request;
    request.program = program;
    request.command_tail = tail;
    request.environment = std::move(environment);
    request.standard[1] = platform::internal::HostDescriptor(host, out.handle);
    platform::HostChildEnd end = platform::RunHostChild(host, request);
    platform::CloseFile(host, &out);
    return end;
  }

  std::string Output() { return ReadBytes(dir / "out.txt"); }
};

TEST_F(HostChildTest, HowTheChildEnded) {
  struct Case {
    const char* body;  // empty: no script is written
    mode_t mode;
    Kind kind;
    int code;
  } const cases[] = {
      {"exit 3\n", 0755, Kind::kExited, 3},
      {"exit 0\n", 0755, Kind::kExited, 0},
      {"kill -INT $$\nexit 0\n", 0755, Kind::kInterrupted, 0},
      {"kill -KILL $$\nexit 0\n", 0755, Kind::kSignalled, 9},
      {"", 0, Kind::kNotStarted, platform::kFileNotFound},
      {"exit 0\n", 0644, Kind::kNotStarted, platform::kAccessDenied},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::string path = dir / ("child" + std::to_string(++n));
    if (*c.body != '\0') {
      Script("child" + std::to_string(n), c.body);
      ::chmod(path.c_str(), c.mode);
    }
    platform::HostChildEnd end = Run(path);
    EXPECT_EQ(end.kind, c.kind);
    EXPECT_EQ(end.code, c.code);
  }
}

TEST_F(HostChildTest, FilesThatAreNoProgramsAreRefused) {
  WriteBytes(dir / "text", "no interpreter line\n");
  ::chmod((dir / "text").c_str(), 0755);
  MakeDir(dir / "directory");
  platform::HostChildEnd end = Run(dir / "text");
  EXPECT_EQ(end.kind, Kind::kNotStarted);
  EXPECT_EQ(end.code, platform::kBadFormat);
  end = Run(dir / "directory");
  EXPECT_EQ(end.kind, Kind::kNotStarted);
  EXPECT_EQ(end.code, platform::kAccessDenied);
}

TEST_F(HostChildTest, TailBecomesShellWordsWithWildcardsExpanded) {
  MakeDir(dir / "data/sub.txt");
  WriteBytes(dir / "data/a.txt", "");
  WriteBytes(dir / "data/B.TXT", "");
  WriteBytes(dir / "data/c.doc", "");
  WriteBytes(dir / "data/.hidden.txt", "");
  std::string data = dir / "data/";
  std::vector<std::string> arguments;
  ASSERT_EQ(platform::CommandTailArguments(host,
      "one \t\"two words\" \"\" " + data + "*.TXT \"" + data + "*.txt\" " + data +
      "none*.zz " + data + "?.DOC tw\"o\"\"\"", &arguments), platform::kNoError);
  ASSERT_EQ(arguments.size(), 10u);
  EXPECT_EQ(arguments[0], "one");
  EXPECT_EQ(arguments[1], "two words");
  EXPECT_EQ(arguments[2], "");
  // Plain files only, case-blind, in directory order.
  std::vector<std::string> expanded = {arguments[3], arguments[4]};
  std::sort(expanded.begin(), expanded.end());
  EXPECT_EQ(expanded, (std::vector<std::string>{data + "B.TXT", data + "a.txt"}));
  // Quoted, it expands all the same, as a DOS program's own expansion does.
  expanded = {arguments[5], arguments[6]};
  std::sort(expanded.begin(), expanded.end());
  EXPECT_EQ(expanded, (std::vector<std::string>{data + "B.TXT", data + "a.txt"}));
  EXPECT_EQ(arguments[7], data + "none*.zz");
  EXPECT_EQ(arguments[8], data + "c.doc");
  EXPECT_EQ(arguments[9], "two");
}

// A quoted path with blanks is one argument, and its "*.*" the files of
// that directory, each one argument too.
TEST_F(HostChildTest, QuotedPathWithBlanksStaysOneArgumentAndExpands) {
  MakeDir(dir / "My BBS");
  MakeDir(dir / "My BBS/tmp");
  WriteBytes(dir / "My BBS/tmp/A FAQ.FAQ", "");
  WriteBytes(dir / "My BBS/tmp/B.FAQ", "");
  std::string base = dir / "My BBS/out/NEWS";
  std::vector<std::string> arguments;
  ASSERT_EQ(platform::CommandTailArguments(host,
      "-q \"" + base + "\" \"" + dir / "My BBS/tmp/*.*" + "\" \"" + dir / "My BBS/none/*.*" + "\"",
      &arguments), platform::kNoError);
  ASSERT_EQ(arguments.size(), 5u);
  EXPECT_EQ(arguments[0], "-q");
  EXPECT_EQ(arguments[1], base);
  std::vector<std::string> expanded = {arguments[2], arguments[3]};
  std::sort(expanded.begin(), expanded.end());
  EXPECT_EQ(expanded, (std::vector<std::string>{dir / "My BBS/tmp/A FAQ.FAQ",
                                                dir / "My BBS/tmp/B.FAQ"}));
  EXPECT_EQ(arguments[4], dir / "My BBS/none/*.*");  // nothing matches: left as it is
}

// A directory that cannot be read to its end is no "nothing matched": the
// child is not started, rather than handed the bare pattern or part of the
// files, and the failure names the pattern. A fault at any step of the
// listing (its first entry, a later one, its end) does the same.
TEST_F(HostChildTest, AListingThatBreaksOffStartsNoChild) {
  MakeDir(dir / "work");
  WriteBytes(dir / "work/A.FAQ", "");
  WriteBytes(dir / "work/B.FAQ", "");
  std::string program = Script("args", "echo started\n");
  std::string pattern = dir / "work/*.*";
  for (int step = 1; step <= 3; ++step) {
    SCOPED_TRACE("listing step " + std::to_string(step));
    platform::testing::InjectFault(host, platform::testing::Operation::kList, step,
                                   platform::kReadFault);
    std::vector<std::string> arguments = {"left over"};
    EXPECT_EQ(platform::CommandTailArguments(host, "-q " + pattern, &arguments),
              platform::kReadFault);
    EXPECT_TRUE(arguments.empty());
    EXPECT_EQ(platform::LastFailurePath(host), pattern);

    platform::testing::InjectFault(host, platform::testing::Operation::kList, step,
                                   platform::kReadFault);
    platform::HostChildEnd end = Run(program, "-q \"" + pattern + "\"");
    EXPECT_EQ(end.kind, Kind::kNotStarted);
    EXPECT_EQ(end.code, platform::kReadFault);
    EXPECT_EQ(Output(), "");
  }
  // Read to its end, the same tail starts it.
  EXPECT_EQ(Run(program, "-q " + pattern).kind, Kind::kExited);
  EXPECT_EQ(Output(), "started\n");
}

TEST_F(HostChildTest, ChildReceivesTheArgumentsAndStandardInput) {
  std::string program =
      Script("args", "for a; do printf '[%s]\\n' \"$a\"; done\ncat\n");
  WriteBytes(dir / "in.txt", "from stdin\n");
  WriteBytes(dir / "x.dat", "");
  platform::FileHandle in, out;
  ASSERT_EQ(platform::OpenFile(host, dir / "in.txt", platform::Access::kRead, &in), 0);
  ASSERT_EQ(platform::CreateFile(host, dir / "out.txt", &out), 0);
  platform::HostChildRequest request;
  request.program = program;
  request.command_tail = "-a \"b c\" " + dir / "*.DAT";
  request.standard[0] = platform::internal::HostDescriptor(host, in.handle);
  request.standard[1] = platform::internal::HostDescriptor(host, out.handle);
  platform::HostChildEnd end = platform::RunHostChild(host, request);
  platform::CloseFile(host, &in);
  platform::CloseFile(host, &out);
  EXPECT_EQ(end.kind, Kind::kExited);
  EXPECT_EQ(Output(), "[-a]\n[b c]\n[" + dir / "x.dat" + "]\nfrom stdin\n");
}

TEST_F(HostChildTest, StandardDescriptorsMayBeSwapped) {
  std::string program = Script("both", "echo out\necho err >&2\n");
  platform::FileHandle out, err;
  ASSERT_EQ(platform::CreateFile(host, dir / "o", &out), 0);
  ASSERT_EQ(platform::CreateFile(host, dir / "e", &err), 0);
  // This process's own 1 and 2 become the files for a moment, and the
  // child gets them the other way round: each source is another's target.
  int saved_out = ::dup(1), saved_err = ::dup(2);
  ::dup2(platform::internal::HostDescriptor(host, out.handle), 1);
  ::dup2(platform::internal::HostDescriptor(host, err.handle), 2);
  platform::HostChildRequest request;
  request.program = program;
  request.standard[1] = 2;
  request.standard[2] = 1;
  platform::HostChildEnd end = platform::RunHostChild(host, request);
  ::dup2(saved_out, 1);
  ::dup2(saved_err, 2);
  ::close(saved_out);
  ::close(saved_err);
  platform::CloseFile(host, &out);
  platform::CloseFile(host, &err);
  EXPECT_EQ(end.kind, Kind::kExited);
  EXPECT_EQ(ReadBytes(dir / "e"), "out\n");
  EXPECT_EQ(ReadBytes(dir / "o"), "err\n");
}

TEST_F(HostChildTest, ChildInheritsNoOtherDescriptor) {
  std::string program = Script(
      "fds", "for n; do if [ -e /proc/$$/fd/$n ]; then echo $n; fi; done\n");
  platform::FileHandle log;
  ASSERT_EQ(platform::CreateFile(host, dir / "log", &log), 0);
  int inheritable = ::dup(platform::internal::HostDescriptor(host, log.handle));  // without close-on-exec
  ASSERT_GE(inheritable, 0);
  std::string tail = "0 1 2 " + std::to_string(platform::internal::HostDescriptor(host, log.handle)) + " " + std::to_string(inheritable);
  EXPECT_EQ(Run(program, tail).kind, Kind::kExited);
  EXPECT_EQ(Output(), "0\n1\n2\n");
  ::close(inheritable);
  EXPECT_EQ(platform::CloseFile(host, &log), platform::kNoError);  // still open here
}

TEST_F(HostChildTest, EnvironmentIsExactlyTheGivenOne) {
  // env itself, not a shell, which would add PWD.
  EXPECT_EQ(Run("/usr/bin/env", "", {"ONE=1", "TWO=two words"}).kind, Kind::kExited);
  EXPECT_EQ(Output(), "ONE=1\nTWO=two words\n");
}

TEST_F(HostChildTest, ProgramNameIsLookedUpCaseBlind) {
  std::string program = Script("lower-name", "echo found\n");
  EXPECT_EQ(Run(dir / "LOWER-NAME").kind, Kind::kExited);
  EXPECT_EQ(Output(), "found\n");
}

// True once no process of the group `group` runs, waiting a little for
// the last ones to end. Members that wait for init to reap them do not
// count: they have ended.
bool GroupEmpty(pid_t group) {
  for (int i = 0; i < 200; ++i) {
    if (!platform::internal::GroupHasLiveMember(group)) return true;
    ::usleep(10'000);
  }
  return false;
}

// The child runs in a group of its own, which the console's Ctrl-C does
// not reach: a SIGINT to the caller is passed on to the child's group and
// ends the child's whole group at once, as Ctrl-C under system(3) does,
// and the caller lives on. What the group starts after the SIGINT, and
// what ignores it (a shell's background job), is ended too.
TEST_F(HostChildTest, CtrlCEndsTheChildNotTheCaller) {
  struct Case {
    const char* name;
    const char* body;
  } const cases[] = {
      {"a command started after the Ctrl-C",
       "echo $$ > \"$1\"\nkill -INT $PPID\nsleep 30\nexit 4\n"},
      {"a background job, which ignores SIGINT",
       "echo $$ > \"$1\"\nsleep 30 &\nkill -INT $PPID\nwait\nexit 4\n"},
  };
  struct sigaction before;
  ::sigaction(SIGINT, nullptr, &before);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string program = Script("interrupt", c.body);
    auto start = std::chrono::steady_clock::now();
    platform::HostChildEnd end = Run(program, dir / "group");
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(end.kind, Kind::kInterrupted);
    // Promptly, not once the 30 seconds are over.
    EXPECT_LT(took, std::chrono::seconds(1));
    EXPECT_TRUE(GroupEmpty(std::stoi(ReadBytes(dir / "group"))));
    struct sigaction after;
    ::sigaction(SIGINT, nullptr, &after);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    EXPECT_EQ(platform::StopSignal(host), 0);
  }
}

// The child writes its process group (its own pid, as it leads it) and
// starts a grandchild that would outlive it.
constexpr const char* kHangingChild =
    "echo $$ > \"$1\"\n"
    "sleep 60 &\n"
    "sleep 60\n";

TEST_F(HostChildTest, TheTimeLimitEndsTheChildsWholeGroup) {
  platform::testing::SetChildTimingMs(host, 100, 10'000);
  std::string program = Script("hang", kHangingChild);
  platform::HostChildEnd end = Run(program, dir / "group");
  EXPECT_EQ(end.kind, Kind::kTimedOut);
  pid_t group = std::stoi(ReadBytes(dir / "group"));
  EXPECT_NE(group, ::getpgrp());
  EXPECT_TRUE(GroupEmpty(group));
  EXPECT_EQ(platform::StopSignal(host), 0);
}

TEST_F(HostChildTest, SigtermToTheCallerEndsTheChildsGroupAndIsKept) {
  for (int signal : {SIGTERM, SIGHUP}) {
    SCOPED_TRACE(signal);
    platform::testing::ResetAll(host);
    std::string program = Script(
        "stop", "echo $$ > \"$1\"\nsleep 60 &\nkill -" + std::to_string(signal) + " $PPID\nsleep 60\n");
    platform::HostChildEnd end = Run(program, dir / "group");
    EXPECT_EQ(end.kind, Kind::kStopped);
    EXPECT_EQ(end.code, signal);
    EXPECT_EQ(platform::StopSignal(host), signal);
    EXPECT_TRUE(GroupEmpty(std::stoi(ReadBytes(dir / "group"))));
  }
}

// A child that ignores SIGTERM gets SIGKILL after the grace period.
TEST_F(HostChildTest, AGroupThatIgnoresSigtermIsKilled) {
  platform::testing::SetChildTimingMs(host, 100, 200);
  std::string program = Script("stubborn", "trap '' TERM\necho $$ > \"$1\"\nsleep 60\n");
  platform::HostChildEnd end = Run(program, dir / "group");
  EXPECT_EQ(end.kind, Kind::kTimedOut);
  EXPECT_TRUE(GroupEmpty(std::stoi(ReadBytes(dir / "group"))));
}

}  // namespace
