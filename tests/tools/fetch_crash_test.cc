// A fetch killed at every platform call, then run again: no part of an
// article under a number, no Message-ID twice, numbers strictly rising,
// and every article of the server in the spool. And two fetches started
// together: one runs, the other changes nothing and says who holds the
// spool.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fetch/scripted_server.h"
#include "net/door.h"
#include "platform/host.h"
#include "platform/testing.h"
#include "support/file_checks.h"
#include "support/temp_dir.h"
#include "tools/fetch/fetch_program.h"
#include "tools/fetch/spool_repair.h"

namespace {

// Two groups with a cross-post between them, served as a small fetch in
// batches of three.
const char kScenario[] = R"({"groups": {
  "news.answers": {"articles": [
    {"number": 1}, {"number": 2}, {"number": 3, "message_id": "<cross@post>"},
    {"number": 4}, {"number": 5, "gone": true}, {"number": 6}, {"number": 7}]},
  "comp.answers": {"articles": [
    {"number": 10, "message_id": "<cross@post>"}, {"number": 11}, {"number": 12}]}}})";

const std::set<std::string> kServerIds = {
    "<1.news.answers@test>", "<2.news.answers@test>",  "<cross@post>",
    "<4.news.answers@test>", "<6.news.answers@test>",  "<7.news.answers@test>",
    "<11.comp.answers@test>", "<12.comp.answers@test>"};

class FetchCrashTest : public PlatformTest {
 protected:
  void SetUp() override {
    WriteBytes(dir / "scenario.json", kScenario);
    server = std::make_unique<ScriptedNntpServer>(dir / "scenario.json");
  }

  void Prepare() {
    std::filesystem::remove_all(dir / "home");
    std::filesystem::remove_all(dir / "spool");
    MakeDir(dir / "home");
    MakeDir(dir / "spool");
    WriteBytes(dir / "home/TALVORN.CFG", "FAQPATH = \"" + dir / "spool" + "\";\r\n");
    WriteBytes(dir / "home/FETCH.INI",
               "[server main]\nhost = 127.0.0.1\nport = " + std::to_string(server->port()) +
                   "\ntls = none\n[group news.answers]\nservers = main\n"
                   "[group comp.answers]\nservers = main\n");
  }

  // A fetch with a Host of its own, as a program has.
  int RunOnce(int crash_at = 0, std::string* errors = nullptr) {
    platform::Host own;
    platform::testing::SetEnvironment(own, {"TALVORN=" + dir / "home"});
    if (errors != nullptr) platform::testing::CaptureErrors(own, errors);
    std::string quiet;
    if (errors == nullptr) platform::testing::CaptureErrors(own, &quiet);
    if (crash_at > 0) platform::testing::InjectCrash(own, crash_at);
    FetchOptions options;
    options.batch_articles = 3;
    options.retry_pause = std::chrono::milliseconds(0);
    net::Door door;
    int code = RunFetch(own, options, door);
    writing_calls = platform::testing::TearableCallsSince(own, 0);
    return code;
  }

  bool CrashedAt(int nth) {
    pid_t child = ::fork();
    if (child == 0) ::_exit(RunOnce(nth));
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == platform::testing::kCrashExitCode;
  }

  // What the spool holds, checked: numbers 1, 2, 3, ... each a whole
  // article of the server, none twice, no temporary left.
  void CheckSpool(const std::string& trace) {
    SCOPED_TRACE(trace);
    std::vector<std::string> ids;
    int expected = 1;
    for (const std::string& name : Listing(dir / "spool")) {
      if (name == ".whole-articles") continue;
      ASSERT_EQ(name.find_first_not_of("0123456789"), std::string::npos) << name;
      ++expected;
      std::string text = ReadBytes(dir / ("spool/" + name));
      EXPECT_TRUE(text.ends_with("\n") && text.find("\n\n") != std::string::npos) << text;
      ids.push_back(HeaderMessageId(text));
    }
    std::vector<int> numbers;
    for (const std::string& name : Listing(dir / "spool")) {
      if (name != ".whole-articles") numbers.push_back(std::stoi(name));
    }
    std::sort(numbers.begin(), numbers.end());
    for (std::size_t i = 0; i < numbers.size(); ++i) EXPECT_EQ(numbers[i], int(i) + 1);
    std::set<std::string> distinct(ids.begin(), ids.end());
    EXPECT_EQ(distinct.size(), ids.size());
    EXPECT_EQ(distinct, kServerIds);
  }

  std::unique_ptr<ScriptedNntpServer> server;
  std::vector<int> writing_calls;  // of the last run in this process
};

// The calls that change what is on disk (every write, sync and rename of
// the articles, the state and the log) are the places to crash.
TEST_F(FetchCrashTest, AKillAtEveryWritingCallThenARerunLosesAndDoublesNothing) {
  Prepare();
  ASSERT_EQ(RunOnce(), 0);
  CheckSpool("without a crash");
  const std::vector<int> steps = writing_calls;
  ASSERT_GE(steps.size(), 20u);  // each article, link and state write
  for (int nth : steps) {
    Prepare();
    ASSERT_TRUE(CrashedAt(nth)) << "call " << nth;
    std::string errors;
    EXPECT_EQ(RunOnce(0, &errors), 0) << "crash at call " << nth << ": " << errors;
    CheckSpool("crash at call " + std::to_string(nth));
  }
}

// Both are let go at once; the one that took the lock stalls in its first
// article for a second, so the other surely meets the lock.
TEST_F(FetchCrashTest, TwoFetchesStartedTogetherOneRunsOneRefuses) {
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    // A new text starts the fault's count afresh.
    // The server keeps the first article back until the test lets it go,
    // once the refused fetch has ended: the winner holds the lock till then.
    std::string release = dir / ("release-" + std::to_string(round));
    std::string scenario = kScenario;
    scenario.insert(1, "\"round\": " + std::to_string(round) +
                           ", \"faults\": [{\"type\": \"hold\", \"article\": 1, \"times\": 1, "
                           "\"until\": \"" + release + "\"}],");
    WriteBytes(dir / "scenario.json", scenario);
    Prepare();
    int go[2];
    ASSERT_EQ(::pipe(go), 0);
    pid_t children[2];
    for (pid_t& child : children) {
      child = ::fork();
      if (child == 0) {
        char byte;
        ::close(go[1]);
        if (::read(go[0], &byte, 1) != 0) ::_exit(99);
        std::string errors;
        int code = RunOnce(0, &errors);
        WriteBytes(dir / ("errors-" + std::to_string(::getpid())), errors);
        ::_exit(code);
      }
    }
    ::close(go[0]);
    ::close(go[1]);  // the end of the pipe lets both go
    std::map<pid_t, int> codes;
    for (int ended = 0; ended < 2; ++ended) {
      int status = 0;
      pid_t child = ::waitpid(-1, &status, 0);
      ASSERT_TRUE(child == children[0] || child == children[1]);
      codes[child] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      if (ended == 0) WriteBytes(release, "");
    }
    std::multiset<int> seen;
    pid_t winner = 0, loser = 0;
    for (auto [pid, code] : codes) {
      seen.insert(code);
      (code == 0 ? winner : loser) = pid;
    }
    ASSERT_EQ(seen, (std::multiset<int>{0, 5}));
    std::string refusal = ReadBytes(dir / ("errors-" + std::to_string(loser)));
    EXPECT_NE(refusal.find("is locked by pid " + std::to_string(winner)), std::string::npos)
        << refusal;
    CheckSpool("after both");
  }
}

}  // namespace
