/*
 * Writes a scenario and a command log into the test's temporary directory, runs the scripted
 * server on them, and turns the log back into a list that tests can compare. Start has to come
 * before Access, which takes the port from the running server. The rest sends articles through a
 * recv that hands out small pieces: TornArticleGroups builds the JSON together with the text
 * expected from it, piece_size sets the cut, and ExpectTornArticles runs one session and compares.
 */
#include "fetch/nntp/client_fixture.h"

#include <algorithm>
#include <sstream>

#include "net/net_calls.h"

void NntpClientTest::Start(const std::string& scenario) {
  Rewrite(scenario);
  server = std::make_unique<ScriptedNntpServer>(dir / "scenario.json", dir / "commands.log");
}

void NntpClientTest::Rewrite(const std::string& scenario) {
  // Written beside the final name and then renamed over it, so a server opening scenario.json
  // finds the old text or the new one, not half of either.
  WriteBytes(dir / "scenario.json.tmp", scenario);
  std::rename((dir / "scenario.json.tmp").c_str(), (dir / "scenario.json").c_str());
}

nntp::ServerAccess NntpClientTest::Access() const {
  nntp::ServerAccess access;
  access.host = "127.0.0.1";
  access.port = server->port();
  access.tls = nntp::TlsMode::kNone;
  access.connect_timeout_seconds = 10;
  access.timeout_seconds = 10;
  return access;
}

std::vector<std::string> NntpClientTest::Commands() const {
  std::vector<std::string> commands;
  std::istringstream log(ReadBytes(dir / "commands.log"));
  std::string line;
  while (std::getline(log, line)) {
    // The first word of a log line is cut off, so that "plain QUIT" or "tls QUIT" is left.
    std::size_t space = line.find(' ');
    commands.push_back(space == std::string::npos ? line : line.substr(space + 1));
  }
  return commands;
}

int NntpClientTest::CountCommands(const std::string& prefix) const {
  std::vector<std::string> commands = Commands();
  return static_cast<int>(
      std::count_if(commands.begin(), commands.end(), [&](const std::string& c) {
        std::size_t space = c.find(' ');
        // The prefix must match right after plain or tls, so "GROUP" does not count "LISTGROUP g",
        // nor "OVER" an "XOVER 2-9". Without a blank, npos + 1 wraps to 0 and the whole string is
        // compared.
        return c.compare(space + 1, prefix.size(), prefix) == 0;
      }));
}

std::vector<nntp::Article> NntpClientTest::Fetch(nntp::Client& client,
                                                 const std::vector<std::uint64_t>& numbers,
                                                 nntp::Outcome* outcome) {
  std::vector<nntp::Article> got;
  nntp::Outcome result = client.FetchArticles(numbers, [&](nntp::Article&& article) {
    got.push_back(std::move(article));
    return true;
  });
  if (outcome) *outcome = result;
  return got;
}

int ShortPoll(pollfd* fds, nfds_t count, int timeout_ms) {
  return ::poll(fds, count, std::min(timeout_ms, 250));
}

std::string TornArticleGroups(std::string* expected) {
  // A lone dot ends an NNTP article, so lines that begin with a dot travel with a second one,
  // which the client has to take off again.
  const std::vector<std::string> lines = {"Subject: torn",
                                          "Message-ID: <torn@test>",
                                          "",
                                          ".",
                                          "..",
                                          ".x",
                                          std::string(100000, 'L'),
                                          ".",
                                          "." + std::string(99999, 'D'),
                                          "",
                                          "last"};
  std::string json;
  expected->clear();
  for (const std::string& line : lines) {
    // The JSON gets a backslash and an n, the expected text a real line end.
    json += line + "\\n";
    *expected += line + "\n";
  }
  return R"("groups": {"g": {"articles": [{"number": 1, "text": ")" + json +
         R"("}, {"number": 2, "text": "Subject: short\n\n.\n"}]}})";
}

std::size_t piece_size = 1;

ssize_t TornRecv(int fd, void* buffer, size_t size, int flags) {
  return ::recv(fd, buffer, std::min(size, piece_size), flags);
}

void ExpectTornArticles(net::Door& door, const nntp::ServerAccess& access,
                        const std::string& expected) {
  nntp::Client client(door, access);
  nntp::Outcome connected = client.Connect();
  // A failed ASSERT leaves just this function; the caller's loop goes on with its next piece size.
  ASSERT_TRUE(connected.ok()) << connected.reason;
  ASSERT_TRUE(client.SelectGroup("g").outcome.ok());
  std::vector<std::uint64_t> numbers = {1, 2};
  std::vector<nntp::Article> got;
  nntp::Outcome outcome = client.FetchArticles(numbers, [&](nntp::Article&& article) {
    got.push_back(std::move(article));
    return true;
  });
  ASSERT_TRUE(outcome.ok()) << outcome.reason;
  ASSERT_EQ(got.size(), 2u);
  // EXPECT_TRUE keeps two texts of over 200,000 characters out of the failure message.
  EXPECT_TRUE(got[0].text == expected) << "pieces of " << piece_size;
  EXPECT_EQ(got[0].header_id, "<torn@test>");
  EXPECT_EQ(got[1].text, "Subject: short\n\n.\n") << "pieces of " << piece_size;
  client.Quit();
}
