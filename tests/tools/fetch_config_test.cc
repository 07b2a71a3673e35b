// FETCH.INI: the defaults, and every problem refused with its file and line.
#include "tools/fetch/fetch_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The text is handed over directly, so no file is opened; the fixed name "FETCH.INI" is the prefix
// that the expected problems in the tests below begin with.
FetchConfig Parse(const std::string& text, std::vector<std::string>* problems) {
  return ParseFetchConfig(text, "FETCH.INI", problems);
}

// The text mixes whole-line comments with ";" and "#", a comment after a value and a blank line,
// and gives backup before main, so that the checks on the result also cover how these are skipped
// and sorted.
TEST(FetchConfigTest, AFullFileAndTheDefaults) {
  std::vector<std::string> problems;
  FetchConfig config = Parse(
      "; the night's news\n"
      "[fetch]\n"
      "spool = /var/spool/faqs   ; where talvorn reads\n"
      "keep_days = 30\n"
      "\n"
      "[server backup]\n"
      "host = news2.example.org\n"
      "port = 119\n"
      "order = 2\n"
      "[server main]\n"
      "host = news.example.org\n"
      "user = sysop\n"
      "password_file = news.pw\n"
      "max_article = 1000\n"
      "connections = 4\n"
      "order = 1\n"
      "# a comment\n"
      "[group news.answers]\n"
      "servers = main, backup\n",
      &problems);
  // The message after << is evaluated only when the assertion fails, so front() is not called on
  // an empty list.
  ASSERT_TRUE(problems.empty()) << problems.front();
  // The value ends before the trailing "; where talvorn reads", and the spaces between them are
  // dropped too.
  EXPECT_EQ(config.spool, "/var/spool/faqs");
  EXPECT_EQ(config.keep_days, 30);
  EXPECT_EQ(config.retry_pause, -1);  // not given: the program's own pause
  EXPECT_EQ(config.time_limit, 3600);
  EXPECT_EQ(config.log, "FETCH.LOG");
  // An assertion that stops the test, since the lines below index into the list.
  ASSERT_EQ(config.servers.size(), 2u);
  // Index 0 is main although its section comes second in the text: its order is 1, backup's is 2.
  const ServerConfig& main = config.servers[0];  // by order
  EXPECT_EQ(main.name, "main");
  // Section main gives neither port nor tls, so 563 and implicit TLS are what a server gets by
  // default.
  EXPECT_EQ(main.port, 563);
  EXPECT_EQ(main.tls, TlsMode::kImplicit);
  EXPECT_EQ(main.max_article, 1000);
  EXPECT_EQ(main.new_group, 500);
  EXPECT_EQ(main.connect_timeout, 30);
  EXPECT_EQ(main.timeout, 60);
  EXPECT_FALSE(main.plain_login);
  EXPECT_EQ(main.connections, 4);
  const ServerConfig& backup = config.servers[1];
  EXPECT_EQ(backup.port, 119);
  // Backup gives no tls either; the mode follows from its port 119.
  EXPECT_EQ(backup.tls, TlsMode::kStartTls);  // not 563: STARTTLS
  EXPECT_EQ(backup.max_article, 4 * 1024 * 1024);
  EXPECT_EQ(backup.connections, 1);
  ASSERT_EQ(config.groups.size(), 1u);
  // The value "main, backup" is split at the comma, without the space after it.
  EXPECT_EQ(config.groups[0].servers, (std::vector<std::string>{"main", "backup"}));
}

TEST(FetchConfigTest, EachProblemNamesItsLine) {
  const std::string servers = "[server a]\nhost = h\n[group g]\nservers = a\n";
  struct Case {
    std::string text;
    std::string problem;
  } cases[] = {
      {servers + "colour = blue\n", "FETCH.INI:5: unknown key colour in [group g]"},
      {"[fetch]\nkeep_days = soon\n" + servers,
       "FETCH.INI:2: bad value for keep_days: \"soon\" (a whole number from 0 to 100000)"},
      {"[fetch]\nretry_pause = 601\n" + servers,
       "FETCH.INI:2: bad value for retry_pause: \"601\" (a whole number from 0 to 600)"},
      {"[server a]\nhost = h\nport = 70000\n[group g]\nservers = a\n",
       "FETCH.INI:3: bad value for port: \"70000\" (a whole number from 1 to 65535)"},
      {"[server a]\nhost = h\ntls = maybe\n[group g]\nservers = a\n",
       "FETCH.INI:3: bad value for tls: \"maybe\" (implicit, starttls or none)"},
      {"[server a]\nhost = h\n[group g]\nservers = a, b\n",
       "FETCH.INI:4: group g names a server that is not defined: b"},
      {"[server a]\nhost = h\nhost = i\n[group g]\nservers = a\n",
       "FETCH.INI:3: host given twice in [server a]"},
      {"[servers a]\nhost = h\n" + servers, "FETCH.INI:1: unknown section [servers a]"},
      {"[server a]\nhost = h\nuser = me\n[group g]\nservers = a\n",
       "FETCH.INI:1: server a has a user but no password_file"},
      {"[server a]\nport = 119\n[group g]\nservers = a\n", "FETCH.INI:1: server a has no host"},
      {"[server a]\nhost = h\n", "FETCH.INI: no [group ...] section: nothing to fetch"},
      {servers + "[group empty]\n", "FETCH.INI:5: [group empty] holds no key"},
      {servers + "just words\n", "FETCH.INI:5: not a [section] or a key = value line"},
      {"[server a]\nhost = h\nplain_login = perhaps\n[group g]\nservers = a\n",
       "FETCH.INI:3: bad value for plain_login: \"perhaps\" (yes or no)"},
      {"[server a]\nhost = h\nconnections = 17\n[group g]\nservers = a\n",
       "FETCH.INI:3: bad value for connections: \"17\" (a whole number from 1 to 16)"},
      {servers + "[server a]\nhost = i\n", "FETCH.INI:5: [server a] given twice"},
      {"spool = /x\n" + servers, "FETCH.INI:1: spool comes before any [section]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<std::string> problems;
    Parse(c.text, &problems);
    // Stops here when nothing was reported, as front() on an empty vector is undefined.
    ASSERT_FALSE(problems.empty());
    // The first problem must match to the letter; further ones that the same text brings are not
    // looked at.
    EXPECT_EQ(problems.front(), c.problem);
  }
}

// A value runs to the end of its line: an indented line after it is no
// continuation, and a line too long to read whole is refused, not cut.
TEST(FetchConfigTest, ALineIsReadWholeOrRefused) {
  std::vector<std::string> problems;
  Parse("[server a]\nhost = h\n  port = 119\n[group g]\nservers = a\n", &problems);
  EXPECT_TRUE(problems.empty()) << problems.front();
  // The expectation above lets the test go on after a failure, so its problems are cleared away
  // before the second parse.
  problems.clear();
  Parse("[server a]\nhost = " + std::string(2000, 'h') + "\n[group g]\nservers = a\n",
        &problems);
  // Looked for anywhere in the list, so other problems reported for the same text, before or after
  // it, do not matter.
  EXPECT_NE(std::find(problems.begin(), problems.end(),
                      "FETCH.INI:2: line too long or holding a NUL"),
            problems.end());
}

}  // namespace
