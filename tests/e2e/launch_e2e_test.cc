// Whole runs of talvorn as a sysop's nights really start them: the
// archiver (real zip) found along a long PATH and under a large
// environment, a batch file as the archiver, a DOS DOFAQS.BAT through the
// shipped talvorn-command, a hook's parameters past 255 characters, a hung
// archiver ended by CHILDTIME, SIGTERM during a child, and one run per
// home directory.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "e2e/night_fixture.h"
#include "platform/internal.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char kExtractList[] = "NEWS news/ Introductions to the newsgroups\r\n";

// True once no process of the group runs, waiting a little for the last
// ones to end; those that wait for init to reap them have ended.
bool GroupEmpty(pid_t group) {
  for (int i = 0; i < 300; ++i) {
    if (!platform::internal::GroupHasLiveMember(group)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

class LaunchRunTest : public NightTest {
 protected:
  void SetUp() override { MakeHome(dir.path()); }

  void MakeHome(const std::string& root) {
    LayOut(root);
    WriteExtractList(kExtractList);
    Message(1, "news/part1", "Introduction, part 1", "first part\n");
    Message(2, "news/part2", "Introduction, part 2", "second part\n");
  }

  void Configure(const std::string& compress, const std::string& more = "") {
    WriteBytes(home + "TALVORN.CFG",
               "FAQPATH = \"" + base + "spool\";\r\nTMPPATH = \"" + base + "tmp\";\r\n"
               "OUTPATH = \"" + base + "out\";\r\nLOGFILE = \"TALVORN.LOG\";\r\n"
               "LOGLEVEL = 3;\r\nOKVALUE = 0;\r\nMAKETICK = TRUE;\r\n"
               "TICKNODE = \"2:280/1027\";\r\nCOMPRESS = \"" + compress + "\";\r\n" + more);
  }

  std::vector<std::string> Environment() const override {
    return {"TALVORN=" + home, "COMSPEC=" + BuiltProgram("talvorn-command")};
  }

  // Starts talvorn without waiting, its standard error into `errors`.
  pid_t StartTalvorn(const std::string& errors) {
    std::string command = "exec '" + BuiltProgram("talvorn") + "' >/dev/null 2>'" + errors + "'";
    std::vector<std::string> texts = {"/bin/sh", "-c", command};
    std::vector<char*> argv;
    for (std::string& text : texts) argv.push_back(text.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = {"TALVORN=" + home, "PATH=/usr/bin:/bin",
                                            "COMSPEC=" + BuiltProgram("talvorn-command")};
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    EXPECT_EQ(::posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), envp.data()), 0);
    return pid;
  }

  static int ExitCode(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

};

// With pyenv, cargo and conda before it, PATH is long; /usr/bin, where zip
// is, comes last. In a 100 KB environment, more than DOS's 32 KiB, the
// archiver still starts.
TEST_F(LaunchRunTest, TheArchiverIsFoundAndStartsWhateverTheEnvironmentsSize) {
  std::string long_path;
  while (long_path.size() < 590) long_path += dir / "no-such-bin:";
  long_path += "/usr/bin";
  std::vector<std::string> big;
  for (int i = 0; i < 10; ++i) big.push_back("FILLER" + std::to_string(i) + "=" + std::string(10000, 'f'));
  const struct {
    const char* name;
    std::vector<std::string> environment;
  } cases[] = {
      {"600-character PATH", {"PATH=" + long_path}},
      {"100 KB environment", [&] {
         std::vector<std::string> all = big;
         all.push_back("PATH=/usr/bin:/bin");
         return all;
       }()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir / "out");
    fs::remove_all(dir / "tmp");
    fs::remove(home + "TALVORN.LOG");
    Configure("zip -j -q");
    ProgramRun run = Talvorn({"-Rescan"}, c.environment);
    EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(ZipMembers(dir / "out/NEWS.zip"),
              (std::set<std::string>{"PART1.FAQ", "PART2.FAQ", "CONTENTS.LST"}));
    EXPECT_FALSE(fs::exists(dir / "tmp/NEWS"));
  }
}

// COMPRESS is upper-cased when it is read; the batch file on disk is
// pack.bat, run through COMSPEC, as the host spells it.
TEST_F(LaunchRunTest, ABatchFileIsTheArchiver) {
  MakeDir(dir / "bin");
  WriteBytes(dir / "bin/pack.bat", "exec zip -j -q \"$@\"\n");
  Configure(dir / "bin/pack.bat");
  ProgramRun run = Talvorn({}, {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
  EXPECT_EQ(ZipMembers(dir / "out/NEWS.zip"),
            (std::set<std::string>{"PART1.FAQ", "PART2.FAQ", "CONTENTS.LST"}));

  // The report names the archiver by that spelling, too.
  ProgramRun report = Talvorn({"-Report", "-Rescan"}, {"PATH=/usr/bin:/bin"});
  EXPECT_TRUE(Has(report.output, "archiver\tNEWS\t" + dir / "bin/pack.bat\t")) << report.output;
}

// A DOFAQS.BAT copied from a DOS BBS: CR LF line ends. The file it copies
// into the work directory is BBSAD.TXT, not "BBSAD.TXT\r".
TEST_F(LaunchRunTest, ADosLineEndedHookRunsThroughTalvornCommand) {
  WriteBytes(home + "BBSAD.TXT", "Call our BBS\r\n");
  WriteBytes(home + "DOFAQS.BAT", "cp \"${4}BBSAD.TXT\" \"$1$2/BBSAD.TXT\"\r\n");
  Configure("zip -j -q");
  ProgramRun run = Talvorn({}, {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
  EXPECT_FALSE(Has(Read("TALVORN.LOG"), "DOFAQS")) << Read("TALVORN.LOG");
  EXPECT_EQ(ZipMembers(dir / "out/NEWS.zip"),
            (std::set<std::string>{"BBSAD.TXT", "PART1.FAQ", "PART2.FAQ", "CONTENTS.LST"}));
}

// A home, TMPPATH and output directory within their widths make a hook
// command line of more than 255 characters; its fourth parameter arrives
// whole.
TEST_F(LaunchRunTest, TheHooksParametersArriveWhole) {
  std::string root = dir.path() + std::string(70 - dir.path().size(), 'r') + "/";
  MakeDir(root);
  MakeHome(root);
  WriteBytes(home + "DOFAQS.BAT", "printf '%s\\n' \"$@\" > \"" + dir / "params\"\n");
  Configure("zip -j -q");
  ProgramRun run = Talvorn({}, {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
  EXPECT_EQ(ReadBytes(dir / "params"),
            base + "tmp/\nNEWS\n" + base + "out/\n" + home + "\n");
  EXPECT_GT(2 * base.size() + 2 * home.size(), 255u);
}

// A sysop silences the archiver as on DOS: the redirection is taken out of
// COMPRESS and the archive base and "*.*" after it still reach zip, whose
// "adding:" lines go to NUL. -Check notes the redirection.
TEST_F(LaunchRunTest, ARedirectionInCompressSilencesTheArchiverWhichStillPacks) {
  Configure("zip -j >NUL");
  ProgramRun run = Talvorn({}, {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(run.exit_code, 0) << run.output << run.errors;
  EXPECT_EQ(run.errors, "");
  EXPECT_FALSE(Has(run.output, "adding:")) << run.output;
  EXPECT_EQ(ZipMembers(dir / "out/NEWS.zip"),
            (std::set<std::string>{"PART1.FAQ", "PART2.FAQ", "CONTENTS.LST"}));
  EXPECT_FALSE(fs::exists(dir / "tmp/NEWS"));

  ProgramRun check = Talvorn({"-Check"}, {"PATH=/usr/bin:/bin"});
  EXPECT_TRUE(Has(check.output, "TALVORN.CFG:9: note: COMPRESS redirects the archiver: "
                                "standard output to NUL; the redirection is taken out of its "
                                "arguments, the words after it stay"))
      << check.output;
}

// A redirection given twice fails every launch of the archiver, with the
// reason; the group waits for the next night.
TEST_F(LaunchRunTest, ABadRedirectionInCompressFailsTheLaunchWithItsReason) {
  Configure("zip -j -q >NUL >NUL");
  ProgramRun run = Talvorn({}, {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(run.exit_code, 3) << run.output << run.errors;
  EXPECT_EQ(run.errors,
            "Couldn't pack NEWS: /usr/bin/zip could not be launched: a redirection in its "
            "argument text names no file, or gives standard input, output or error twice\n");
  EXPECT_TRUE(fs::exists(dir / "tmp/NEWS/PART1.FAQ"));
  EXPECT_FALSE(fs::exists(dir / "out/NEWS.zip"));
}

// The hook ran and was killed: the log says so, not that it could not run.
TEST_F(LaunchRunTest, AHookThatWasKilledIsToldApartFromOneThatCouldNotRun) {
  WriteBytes(home + "DOFAQS.BAT", "kill -KILL $$\n");
  Configure("zip -j -q");
  ProgramRun run = Talvorn({}, {"PATH=/usr/bin:/bin"});
  EXPECT_TRUE(Has(run.errors, "DOFAQS.BAT ran and was killed by signal 9. (")) << run.errors;
  EXPECT_FALSE(Has(run.errors, "Cannot run DOFAQS.BAT")) << run.errors;
  std::string log = Read("TALVORN.LOG");
  EXPECT_TRUE(Has(log, "DOFAQS.BAT ran and was killed by signal 9.")) << log;
  EXPECT_EQ(ZipMembers(dir / "out/NEWS.zip"),
            (std::set<std::string>{"PART1.FAQ", "PART2.FAQ", "CONTENTS.LST"}));
}

// A hung archiver is ended by CHILDTIME with what it started; the night
// ends, and the group is left for the next one.
TEST_F(LaunchRunTest, AHungArchiverIsEndedByTheTimeLimit) {
  std::string hang = Script("hang.sh", "echo $$ > \"" + dir / "group\"\nsleep 60 &\nsleep 60\n");
  Configure(hang, "CHILDTIME = 1;\r\n");
  Clock::time_point start = Clock::now();
  ProgramRun run = Talvorn({}, {"PATH=/usr/bin:/bin"});
  EXPECT_LT(Clock::now() - start, std::chrono::seconds(30));
  EXPECT_TRUE(GroupEmpty(std::stoi(ReadBytes(dir / "group"))));
  EXPECT_TRUE(fs::exists(dir / "tmp/NEWS/PART1.FAQ"));
  EXPECT_TRUE(Has(ReadBytes(home + "TALVORN.CFG"), "CHILDTIME = 1;"));
  EXPECT_TRUE(Has(Read("TALVORN.LOG"), "= " + std::string(78, '=') + "\r\n\r\n"));
}

// SIGTERM to talvorn while the archiver runs: the archiver's group ends,
// the log gets its closing lines, the exit code says a signal ended it.
// LASTCHECK was stored before the packing began: the group waits in its
// work directory, and the next run packs it without filing anything again.
TEST_F(LaunchRunTest, SigtermDuringAChildLeavesNothingRunning) {
  std::string hang = Script("hang.sh", "echo $$ > \"" + dir / "group.tmp\"\n"
                                       "mv \"" + dir / "group.tmp\" \"" + dir / "group\"\n"
                                       "sleep 60 &\nsleep 60\n");
  Configure(hang);
  std::string config = ReadBytes(home + "TALVORN.CFG");
  pid_t talvorn = StartTalvorn(dir / "errors");
  for (int i = 0; i < 500 && !fs::exists(dir / "group"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(fs::exists(dir / "group"));
  pid_t group = std::stoi(ReadBytes(dir / "group"));
  ASSERT_EQ(::kill(talvorn, SIGTERM), 0);
  EXPECT_EQ(ExitCode(talvorn), 128 + SIGTERM);
  EXPECT_TRUE(GroupEmpty(group));
  EXPECT_TRUE(Has(ReadBytes(dir / "errors"), "Stopped by signal 15 while " + hang))
      << ReadBytes(dir / "errors");
  std::string log = Read("TALVORN.LOG");
  EXPECT_TRUE(Has(log, "! ")) << log;
  EXPECT_TRUE(log.ends_with("= " + std::string(78, '=') + "\r\n\r\n")) << log;
  EXPECT_EQ(ReadBytes(home + "TALVORN.CFG"), config + "LASTCHECK   = 2;\r\n");
  EXPECT_TRUE(fs::exists(dir / "tmp/NEWS/PART1.FAQ"));
}

// Two runs started together on one home: one runs, the other changes
// nothing and says so; nothing is lost or doubled. The archiver of the run
// that holds the lock waits until the other run has ended, so the two
// always overlap.
TEST_F(LaunchRunTest, TwoRunsTogetherOneRunsOneRefuses) {
  std::string go = dir / "go";
  ASSERT_EQ(::mkfifo(go.c_str(), 0600), 0);
  std::string slow = Script("slow.sh", "read line < \"" + go + "\"\nexec zip -j -q \"$@\"\n");
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    fs::remove_all(dir / "out");
    fs::remove_all(dir / "tmp");
    fs::remove(home + "TALVORN.LOG");
    Configure(slow, "MAKE4DOS = TRUE;\r\n");
    pid_t pids[2] = {StartTalvorn(dir / "errors1"), StartTalvorn(dir / "errors2")};
    // The first to end is the one refused: the other waits in its archiver.
    int status = 0;
    pid_t ended = -1;
    while (ended != pids[0] && ended != pids[1]) {
      ended = ::waitpid(-1, &status, 0);
      ASSERT_TRUE(ended > 0 || errno == EINTR);
    }
    int refused = ended == pids[0] ? 0 : 1;
    int ran = 1 - refused;
    // Held open for reading and writing, the line waits for the archiver
    // (if it ever comes) without blocking this side.
    int fifo = ::open(go.c_str(), O_RDWR);
    ASSERT_GE(fifo, 0);
    ASSERT_EQ(::write(fifo, "go\n", 3), 3);
    int codes[2];
    codes[refused] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    codes[ran] = ExitCode(pids[ran]);
    ::close(fifo);
    std::string errors[2] = {ReadBytes(dir / "errors1"), ReadBytes(dir / "errors2")};
    ASSERT_EQ(codes[ran], 0) << errors[ran];
    ASSERT_EQ(codes[refused], 5) << errors[refused];
    EXPECT_EQ(errors[refused], "Another run holds the lock " + home + "TALVORN.LCK (pid " +
                                   std::to_string(pids[ran]) + ").. This run changed nothing.\n");
    EXPECT_EQ(errors[ran], "");
    EXPECT_EQ(ZipMembers(dir / "out/NEWS.zip"),
              (std::set<std::string>{"PART1.FAQ", "PART2.FAQ", "CONTENTS.LST", "DESCRIPT.ION"}));
    std::string entries = ReadBytes(dir / "out/DESCRIPT.ION");
    EXPECT_EQ(std::count(entries.begin(), entries.end(), '\n'), 2) << entries;
    EXPECT_TRUE(Has(ReadBytes(home + "TALVORN.CFG"), "LASTCHECK   = 2;"));
    std::string log = Read("TALVORN.LOG");
    std::size_t dates = 0;
    for (std::size_t at = 0; (at = log.find("LogDate:", at)) != std::string::npos; ++at) ++dates;
    EXPECT_EQ(dates, 1u) << log;
  }
}

// The lock is held by another process: a run changes nothing, a report
// takes no lock and runs, and -DelLogs never deletes the lock file.
TEST_F(LaunchRunTest, AHeldLockStopsARunButNoReport) {
  Configure("zip -j -q");
  std::string with_wildcard = ReadBytes(home + "TALVORN.CFG");
  with_wildcard.replace(with_wildcard.find("\"TALVORN.LOG\""), 13, "\"*.*\"");
  WriteBytes(home + "TALVORN.CFG", with_wildcard);
  std::string lock = home + "TALVORN.LCK";
  int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  std::string config = ReadBytes(home + "TALVORN.CFG");

  ProgramRun run = Talvorn({"-DelLogs"}, {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_EQ(run.errors, "Another run holds the lock " + lock + ".. This run changed nothing.\n");
  EXPECT_EQ(ReadBytes(home + "TALVORN.CFG"), config);
  EXPECT_FALSE(fs::exists(dir / "tmp"));
  EXPECT_FALSE(fs::exists(dir / "out"));

  ProgramRun report = Talvorn({"-Report"}, {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(report.exit_code, 0) << report.errors;
  EXPECT_TRUE(Has(report.output, "archiver\tNEWS\t")) << report.output;
  ::close(fd);

  // Free again: the run takes it, and -DelLogs with LOGFILE "*.*" leaves it.
  run = Talvorn({"-DelLogs"}, {"PATH=/usr/bin:/bin"});
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_TRUE(fs::exists(lock));
  EXPECT_TRUE(fs::exists(home + "TALVORN.CFG"));
}

// Archivers that cannot run or end badly: the group is not packed and
// nothing is announced (no TIC file, no DESCRIPT.ION entry), its work
// directory stays for the next night, the log and standard error say why,
// and the night ends with exit code 3.
TEST_F(LaunchRunTest, AnArchiverThatFailsLeavesTheGroupForTheNextNight) {
  std::string no_exec = Script("noexec.sh", "exec zip -j -q \"$@\"\n");
  ::chmod(no_exec.c_str(), 0644);
  std::string no_hashbang = dir / "nohashbang.sh";
  WriteBytes(no_hashbang, "exec zip -j -q \"$@\"\n");
  ::chmod(no_hashbang.c_str(), 0755);
  const struct {
    const char* name;
    std::string compress, path;
    std::string line;  // what the log and standard error say
  } cases[] = {
      {"PATH unset", "zip -j -q", "", "Couldn't pack NEWS: zip not found along PATH"},
      {"typo in COMPRESS", "zpi -j -q", "/usr/bin:/bin", "Couldn't pack NEWS: zpi not found along PATH"},
      {"no execute bit", no_exec, "/usr/bin:/bin",
       "Couldn't pack NEWS: " + no_exec + " not executable"},
      {"a script without #!", no_hashbang, "/usr/bin:/bin",
       "Couldn't pack NEWS: " + no_hashbang + " not a program the host can start (DOS error 11)"},
      {"a code other than OKVALUE", Script("code.sh", "zip -j -q \"$@\"\nexit 1\n"), "/usr/bin:/bin",
       "Couldn't pack NEWS: " + dir / "code.sh ended with code 1 where OKVALUE is 0"},
      {"killed by a signal", Script("killed.sh", "kill -KILL $$\n"), "/usr/bin:/bin",
       "Couldn't pack NEWS: " + dir / "killed.sh ended by signal 9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir / "tmp");
    fs::remove_all(dir / "out");
    Configure(c.compress, "MAKE4DOS = TRUE;\r\n");
    ProgramRun run = Talvorn({"-Rescan"}, {"PATH=" + c.path});
    EXPECT_EQ(run.exit_code, 3) << run.errors;
    EXPECT_TRUE(fs::exists(dir / "tmp/NEWS/PART1.FAQ")) << run.output;
    EXPECT_EQ(run.errors, c.line + "\n");
    std::string log = Read("TALVORN.LOG");
    for (std::size_t at; (at = log.find("\r\n           ")) != std::string::npos;) log.erase(at, 13);
    EXPECT_TRUE(Has(log, c.line)) << log;
    EXPECT_TRUE(log.ends_with("= " + std::string(78, '=') + "\r\n\r\n"));
    EXPECT_FALSE(fs::exists(dir / "out/NEWS.TIC"));
    EXPECT_FALSE(fs::exists(dir / "out/DESCRIPT.ION"));
    EXPECT_TRUE(fs::is_empty(dir / "out"));
  }
}

// DOFAQS.BAT through a COMSPEC that names nothing: the log's line reaches
// standard error too, whatever LOGLEVEL keeps in the file.
TEST_F(LaunchRunTest, AHookThatCannotRunIsShownOnStandardError) {
  WriteBytes(home + "DOFAQS.BAT", "true\n");
  Configure("zip -j -q");
  std::string config = ReadBytes(home + "TALVORN.CFG");
  config.replace(config.find("LOGLEVEL = 3;"), 13, "LOGLEVEL = 0;");
  WriteBytes(home + "TALVORN.CFG", config);
  ProgramRun run = Talvorn({}, {"PATH=/usr/bin:/bin", "COMSPEC=" + dir / "no-such-command"});
  EXPECT_TRUE(Has(run.errors, "Cannot run DOFAQS.BAT file. (" + dir / "no-such-command)"))
      << run.errors;
  EXPECT_FALSE(Has(Read("TALVORN.LOG"), "Cannot run DOFAQS.BAT")) << Read("TALVORN.LOG");
}

}  // namespace
