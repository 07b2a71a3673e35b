// PARVOSET's moves under every fault and every crash: at each platform call
// in turn a failure is injected, or the process is ended as kill -9 would
// end it. No message file is lost or doubled, and a run after it moves the
// rest. A FIFO in the source is no file and stays where it is.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <set>
#include <string>

#include "platform/testing.h"
#include "support/temp_dir.h"
#include "tools/parvoset/renumber.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::Operation;

class ParvosetMoveTest : public PlatformTest {
 protected:
  void SetUp() override {
    from_ = dir / "FROM/";
    to_ = dir / "TO/";
  }

  void Prepare() {
    platform::testing::ResetAll(host);
    platform::testing::CaptureConsole(host, &console_);
    fs::remove_all(from_);
    fs::remove_all(to_);
    MakeDir(from_);
    MakeDir(to_);
    for (const char* name : {"A", "B.TXT", "C", "D", "E"}) {
      WriteBytes(from_ + name, std::string("message ") + name);
    }
    platform::SetReadOnly(host, from_ + "C", true);
    ASSERT_EQ(::mkfifo((from_ + "PIPE").c_str(), 0666), 0);
    WriteBytes(to_ + "3", "old 3");
  }

  int Run() { return RunParvoset(host, {from_, to_}); }

  // How often each text is held by a file of either directory, and the
  // FIFO still in the source.
  std::map<std::string, int> Contents() {
    std::map<std::string, int> seen;
    for (const std::string& directory : {from_, to_}) {
      for (const auto& entry : fs::directory_iterator(directory)) {
        if (entry.is_fifo()) continue;
        ++seen[ReadBytes(entry.path().string())];
      }
    }
    EXPECT_TRUE(fs::is_fifo(from_ + "PIPE"));
    return seen;
  }

  void CheckAndRunAgain(const std::string& trace) {
    SCOPED_TRACE(trace);
    platform::testing::ResetAll(host);
    platform::testing::CaptureConsole(host, &console_);
    EXPECT_EQ(Contents(), Expected());
    EXPECT_EQ(Run(), 0) << console_;
    EXPECT_EQ(Contents(), Expected());
    // Everything but the FIFO has moved on, each under a number above 3.
    EXPECT_EQ(std::distance(fs::directory_iterator(from_), fs::directory_iterator()), 1);
    for (const auto& entry : fs::directory_iterator(to_)) {
      std::string name = entry.path().filename().string();
      EXPECT_EQ(name.find_first_not_of("0123456789"), std::string::npos) << name;
    }
  }

  static std::map<std::string, int> Expected() {
    return {{"message A", 1}, {"message B.TXT", 1}, {"message C", 1},
            {"message D", 1}, {"message E", 1},     {"old 3", 1}};
  }

  bool CrashedAt(int nth) {
    pid_t child = ::fork();
    if (child == 0) {
      platform::testing::InjectCrash(host, nth);
      Run();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status));
    return WEXITSTATUS(status) == platform::testing::kCrashExitCode;
  }

  std::string from_, to_, console_;
};

TEST_F(ParvosetMoveTest, EveryFaultLosesAndDoublesNothing) {
  Prepare();
  ASSERT_EQ(Run(), 0) << console_;
  EXPECT_EQ(Contents(), Expected());
  int calls = platform::testing::FaultableCalls(host);
  ASSERT_GE(calls, 5);
  for (Operation operation : {Operation::kOpen, Operation::kRead, Operation::kRename,
                              Operation::kDelete, Operation::kCreate}) {
    for (int nth = 1; nth <= calls; ++nth) {
      for (bool persistent : {false, true}) {
        Prepare();
        platform::testing::InjectFault(host, operation, nth, platform::kAccessDenied, persistent);
        Run();
        CheckAndRunAgain(std::to_string(static_cast<int>(operation)) + " #" +
                         std::to_string(nth) + (persistent ? " on" : " once"));
      }
    }
  }
}

TEST_F(ParvosetMoveTest, ACrashAtAnyCallLosesAndDoublesNothing) {
  int nth = 1;
  for (;; ++nth) {
    Prepare();
    if (!CrashedAt(nth)) break;
    CheckAndRunAgain("crash at call " + std::to_string(nth));
  }
  EXPECT_GE(nth, 5);  // every move was a place to crash
}

// The target spool is locked by another PARVOSET: nothing is moved.
TEST_F(ParvosetMoveTest, ALockedTargetMovesNothing) {
  Prepare();
  platform::ExclusiveLock other(host);
  ASSERT_EQ(other.TakeDirectory(to_), platform::ExclusiveLock::Result::kTaken);
  // The lock is the process's own here; a second open description of the
  // directory still conflicts with it, as another process's would.
  auto names = [](const std::string& directory) {
    std::set<std::string> found;
    for (const auto& entry : fs::directory_iterator(directory)) {
      found.insert(entry.path().filename().string());
    }
    return found;
  };
  std::set<std::string> from_before = names(from_), to_before = names(to_);
  std::string errors;
  platform::testing::CaptureErrors(host, &errors);
  EXPECT_EQ(RunParvoset(host, {from_, to_}), 5);
  EXPECT_NE(errors.find("Another PARVOSET is moving files into " + to_), std::string::npos);
  EXPECT_EQ(names(from_), from_before);
  EXPECT_EQ(names(to_), to_before);
  other.Release();
  EXPECT_EQ(RunParvoset(host, {from_, to_}), 0);
  EXPECT_FALSE(fs::exists(from_ + "A"));
}

}  // namespace
