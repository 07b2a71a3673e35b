// A write that meets a connection the server has closed (EPIPE) is a drop
// like a cut reply: the replies already asked for are read as far as they
// go, and the drop falls on the article whose reply it cut, not on the
// next one asked. Under load a real server's close reaches the client
// while it still writes its pipelined commands; the door's call table
// makes that happen every time.
#include <sys/socket.h>

#include <cerrno>
#include <set>
#include <string>
#include <string_view>

#include "fetch/scripted_server.h"
#include "net/door.h"
#include "net/net_calls.h"
#include "platform/host.h"
#include "platform/testing.h"
#include "support/file_checks.h"
#include "support/temp_dir.h"
#include "tools/fetch/fetch_program.h"
#include "tools/fetch/spool_repair.h"

namespace {

// On each connection the first write of ARTICLE commands goes out; every
// later one meets a closed connection and sends nothing, as a real send
// after the server's close does.
int article_writes = 0;

int ConnectCounting(int fd, const sockaddr* address, socklen_t length) {
  article_writes = 0;
  return net::RealNetCalls().connect(fd, address, length);
}

ssize_t BrokenPipeAfterTheFirstRun(int fd, const void* buffer, size_t size, int flags) {
  if (std::string_view(static_cast<const char*>(buffer), size).starts_with("ARTICLE") &&
      ++article_writes > 1) {
    errno = EPIPE;
    return -1;
  }
  return net::RealNetCalls().send(fd, buffer, size, flags);
}

std::string Articles(int count) {
  std::string list;
  for (int n = 1; n <= count; ++n) list += (n > 1 ? ", " : "") + ("{\"number\": " + std::to_string(n) + "}");
  return "[" + list + "]";
}

class FetchWriteDropTest : public PlatformTest {
 protected:
  void SetUp() override {
    // The server cuts article 20 twice, while the client is on its second
    // run of commands.
    WriteBytes(dir / "scenario.json",
               R"({"groups": {"news.answers": {"articles": )" + Articles(40) +
                   R"(}}, "faults": [{"type": "drop", "article": 20, "times": 2}]})");
    server = std::make_unique<ScriptedNntpServer>(dir / "scenario.json");
    MakeDir(dir / "home");
    MakeDir(dir / "spool");
    WriteBytes(dir / "home/TALVORN.CFG", "FAQPATH = \"" + dir / "spool" + "\";\r\n");
    WriteBytes(dir / "home/FETCH.INI",
               "[server main]\nhost = 127.0.0.1\nport = " + std::to_string(server->port()) +
                   "\ntls = none\n[group news.answers]\nservers = main\n");
  }

  int Run(std::string* errors) {
    platform::Host own;
    platform::testing::SetEnvironment(own, {"TALVORN=" + dir / "home"});
    platform::testing::CaptureErrors(own, errors);
    FetchOptions options;
    options.retry_pause = std::chrono::milliseconds(0);
    net::Door door;
    door.calls().connect = ConnectCounting;
    door.calls().send = BrokenPipeAfterTheFirstRun;
    return RunFetch(own, options, door);
  }

  std::set<std::string> SpoolIds() {
    std::set<std::string> ids;
    for (const std::string& name : Listing(dir / "spool")) {
      if (name.starts_with(".")) continue;
      EXPECT_TRUE(ids.insert(HeaderMessageId(ReadBytes(dir / ("spool/" + name)))).second) << name;
    }
    return ids;
  }

  std::unique_ptr<ScriptedNntpServer> server;
};

TEST_F(FetchWriteDropTest, TheDropFallsOnTheArticleItCutAndASecondFetchCompletesTheSpool) {
  std::string errors;
  EXPECT_EQ(Run(&errors), 3) << errors;
  EXPECT_NE(errors.find("article 20 failed twice"), std::string::npos) << errors;
  // No other article is blamed for the drop.
  EXPECT_EQ(errors.find("article 1"), std::string::npos) << errors;
  std::set<std::string> ids = SpoolIds();
  EXPECT_EQ(ids.size(), 39u);
  EXPECT_FALSE(ids.contains("<20.news.answers@test>"));
  // The drops are used up; the second fetch takes article 20 alone.
  errors.clear();
  EXPECT_EQ(Run(&errors), 0) << errors;
  ids = SpoolIds();
  EXPECT_EQ(ids.size(), 40u);
  EXPECT_TRUE(ids.contains("<20.news.answers@test>"));
}

}  // namespace
