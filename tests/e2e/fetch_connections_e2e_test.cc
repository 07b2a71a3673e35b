// talvorn-fetch with several connections to one server, against the
// scripted NNTP server: the work is shared, and the spool still takes each
// article once, in the server's order, with marks that never pass an
// article not stored; a dropped connection costs only its article, and a
// server that takes fewer connections than asked for is fetched over those
// it takes.
#include <sys/stat.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/fetch_fixture.h"
#include "support/file_checks.h"

namespace {

// The connections that sent ARTICLE, from the server's log.
std::set<int> ArticleConnections(const std::string& log) {
  std::set<int> connections;
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.find(" ARTICLE ") != std::string::npos) connections.insert(std::stoi(line));
  }
  return connections;
}

std::vector<std::string> Ids(const std::vector<ScenarioArticle>& articles) {
  std::vector<std::string> ids;
  for (const ScenarioArticle& article : articles) ids.push_back(article.message_id);
  return ids;
}

class FetchConnectionsTest : public FetchE2eTest {
 protected:
  // news.answers 1-40 and comp.answers 101-130; comp.answers 110 is a
  // cross-post of news.answers 25, and news.answers 35 the same article
  // as its 30 (listed twice, as a renumbering server can). The server
  // holds back article 1 until `sharing` connections have asked for
  // articles, so that the work is surely shared. (More than two may not
  // come: while article 1 is held, one connection may take every share
  // the fetch lets run ahead of it.)
  void TwoGroups(int sharing, const std::string& faults = "", const std::string& more = "") {
    std::string all = faults;
    if (sharing > 1) {
      all += std::string(all.empty() ? "" : ", ") +
             R"({"type": "wait_for_connections", "article": 1, "times": 1, "connections": )" +
             std::to_string(sharing) + "}";
    }
    news = Numbered(1, 40, "news");
    news[24].message_id = "<cross@post>";
    news[34].message_id = "<30.news@test>";
    comp = Numbered(101, 130, "comp");
    comp[9].message_id = "<cross@post>";
    Scenario(R"("groups": {"news.answers": {"articles": )" + ArticlesJson(news) +
             R"(}, "comp.answers": {"articles": )" + ArticlesJson(comp) + "}}, \"faults\": [" + all +
             "]" + more);
  }

  // What the spool must hold, in its order: each group in the server's
  // order, each article once.
  std::vector<std::string> Expected() const {
    std::vector<std::string> ids;
    std::set<std::string> seen;
    for (const auto* group : {&news, &comp}) {
      for (const std::string& id : Ids(*group)) {
        if (seen.insert(id).second) ids.push_back(id);
      }
    }
    return ids;
  }

  std::vector<ScenarioArticle> news, comp;
};

// With the overview the history keeps the cross-post from being asked
// for; with LISTGROUP alone (no Message-IDs listed) it is fetched, and the
// one check before staging keeps it out.
TEST_F(FetchConnectionsTest, SeveralConnectionsShareTheGroupsAndStoreEachArticleOnceInOrder) {
  for (const char* listing : {"", R"(, "over": false, "xover": false)"}) {
    SCOPED_TRACE(listing[0] == '\0' ? "OVER" : "LISTGROUP");
    Prepare(dir.path() + (listing[0] == '\0' ? "over/" : "listgroup/"));
    TwoGroups(2, "", listing);
    Config({"news.answers", "comp.answers"}, "connections = 3\n");
    // The check looks through one connection only, and says so.
    ProgramRun check = Fetch({"-Check"});
    ASSERT_EQ(check.exit_code, 0) << check.errors;
    EXPECT_NE(check.output.find("without TLS; a fetch opens up to 3 connections"),
              std::string::npos)
        << check.output;
    EXPECT_EQ(ArticleConnections(ReadBytes(root + "server.log")), std::set<int>{});
    EXPECT_EQ(ReadBytes(root + "server.log").find("\n2 "), std::string::npos);
    ProgramRun run = Fetch();
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(SpoolIds(), Expected());
    ExpectNoDuplicate();
    EXPECT_EQ(Mark("news.answers"), 40);
    EXPECT_EQ(Mark("comp.answers"), 130);
    EXPECT_GE(ArticleConnections(ReadBytes(root + "server.log")).size(), 2u);
    EXPECT_NE(ReadBytes(home + "FETCH.LOG").find("main: 68 articles, "), std::string::npos);
    EXPECT_EQ(Fetch().exit_code, 0);
    EXPECT_EQ(Spool().size(), 68u);
  }
}

// One connection's article is cut; it connects again and goes on while the
// others go on. Cut twice, the article is skipped, the mark stays below it
// though the other connections stored what comes after, and the next run
// takes it.
TEST_F(FetchConnectionsTest, AConnectionDroppedMidArticleWhileTheOthersGoOn) {
  for (int times : {1, 2}) {
    SCOPED_TRACE(times);
    Prepare(dir.path() + std::to_string(times) + "/");
    TwoGroups(2, R"({"type": "drop", "article": 17, "times": )" + std::to_string(times) + "}");
    Config({"news.answers", "comp.answers"}, "connections = 3\n");
    ProgramRun run = Fetch();
    EXPECT_NE(run.errors.find("article 17: "), std::string::npos) << run.errors;
    EXPECT_GE(ArticleConnections(ReadBytes(root + "server.log")).size(), 2u);
    ExpectNoDuplicate();
    EXPECT_EQ(Mark("comp.answers"), 130);
    std::vector<std::string> expected = Expected();
    if (times == 1) {
      EXPECT_EQ(run.exit_code, 0) << run.errors;
      EXPECT_EQ(SpoolIds(), expected);
      EXPECT_EQ(Mark("news.answers"), 40);
      continue;
    }
    EXPECT_EQ(run.exit_code, 3) << run.errors;
    EXPECT_NE(run.errors.find("article 17 failed twice"), std::string::npos) << run.errors;
    EXPECT_EQ(Mark("news.answers"), 16);
    std::vector<std::string> without = expected;
    without.erase(without.begin() + 16);
    EXPECT_EQ(SpoolIds(), without);
    ProgramRun second = Fetch();
    EXPECT_EQ(second.exit_code, 0) << second.errors;
    without.push_back("<17.news@test>");
    EXPECT_EQ(SpoolIds(), without);
    ExpectNoDuplicate();
    EXPECT_EQ(Mark("news.answers"), 40);
  }
}

// The connection cut in article 17 cannot connect again: the server
// serves no more than the three first, all of them asking for articles
// before the first is answered. The others take its share up.
TEST_F(FetchConnectionsTest, AConnectionThatCannotConnectAgainLeavesItsShareToTheOthers) {
  TwoGroups(3, R"({"type": "drop", "article": 17, "times": 1})", R"(, "connections_served": 3)");
  Config({"news.answers", "comp.answers"}, "connections = 3\n");
  ProgramRun run = Fetch();
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_NE(run.errors.find(": connecting again failed: the server is busy or refuses: \"502 no "
                            "more connections\"; its articles are left to the other connections"),
            std::string::npos)
      << run.errors;
  EXPECT_EQ(SpoolIds(), Expected());
  ExpectNoDuplicate();
  EXPECT_EQ(Mark("news.answers"), 40);
  EXPECT_EQ(Mark("comp.answers"), 130);
}

// Each connection has a session of its own: STARTTLS, then the login
// inside TLS.
TEST_F(FetchConnectionsTest, EachConnectionSecuresItselfAndLogsIn) {
  TestCertificates certificates = MakeTestCertificates(root);
  WriteBytes(home + "news.pw", "pw\n");
  ASSERT_EQ(::chmod((home + "news.pw").c_str(), 0600), 0);
  TwoGroups(2, "", R"(, "tls": "starttls", "cert": ")" + certificates.cert_file +
                       R"(", "key": ")" + certificates.key_file +
                       R"(", "user": "sysop", "password": "pw", "require_auth": true)");
  Config({"news.answers", "comp.answers"}, "tls = starttls\nca_file = " + certificates.ca_file +
                                               "\nuser = sysop\npassword_file = news.pw\n"
                                               "connections = 3\n");
  ProgramRun run = Fetch();
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(SpoolIds(), Expected());
  std::string log = ReadBytes(root + "server.log");
  std::set<int> logged_in;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    if (line.find(" tls AUTHINFO PASS ***") != std::string::npos) logged_in.insert(std::stoi(line));
  }
  EXPECT_GE(logged_in.size(), 2u) << log;
  for (int connection : ArticleConnections(log)) EXPECT_TRUE(logged_in.contains(connection));
  EXPECT_EQ(log.find(" plain AUTHINFO"), std::string::npos);
}

// A server that takes fewer connections than asked for: the fetch goes on
// with those it took, says so once in the log, and is complete.
TEST_F(FetchConnectionsTest, AServerThatTakesFewerConnectionsIsFetchedOverThoseItTakes) {
  for (int taken : {1, 2}) {
    SCOPED_TRACE(taken);
    Prepare(dir.path() + std::to_string(taken) + "/");
    TwoGroups(taken, "", R"(, "max_connections": )" + std::to_string(taken));
    Config({"news.answers", "comp.answers"}, "connections = 3\n");
    ProgramRun run = Fetch();
    EXPECT_EQ(run.exit_code, 0) << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(SpoolIds(), Expected());
    ExpectNoDuplicate();
    EXPECT_EQ(Mark("news.answers"), 40);
    EXPECT_EQ(ArticleConnections(ReadBytes(root + "server.log")).size(),
              static_cast<std::size_t>(taken));
    // The log's long lines go on over indented lines.
    std::string log = ReadBytes(home + "FETCH.LOG");
    const std::string wrap = "\r\n" + std::string(11, ' ');
    for (std::size_t at; (at = log.find(wrap)) != std::string::npos;) log.erase(at, wrap.size());
    std::string line = "server main: " + std::to_string(taken) +
                       " of 3 connections accepted (the server refused the others: the server "
                       "is busy or refuses: \"502 too many connections\"); going on with " +
                       std::to_string(taken);
    EXPECT_NE(log.find(line), std::string::npos) << log;
    EXPECT_EQ(log.find("connections accepted"), log.rfind("connections accepted"));
  }
}

}  // namespace
