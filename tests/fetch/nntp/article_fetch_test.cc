// ARTICLE by number, pipelined: what each number comes to, and what a
// broken block or connection leaves.
#include <gtest/gtest.h>

#include "fetch/nntp/client_fixture.h"

namespace {

using nntp::Status;

// Builds the server's JSON script: group g with articles 1 to 4, preceded by whatever `extra` adds
// at the top level. `extra` comes without a trailing comma; the ", " is added here, and left out
// when `extra` is empty because "{, " is not JSON. Inside the raw string \n is a JSON escape, not
// a line break in the script itself.
std::string Scenario(const std::string& extra) {
  return std::string("{") + extra + (extra.empty() ? "" : ", ") +
         R"("groups": {"g": {"articles": [{"number": 1}, {"number": 2},
            {"number": 3, "text": "Subject: three\nMessage-ID: <three@test>\n\n.leading dot\n..two dots\n.\nend\n"},
            {"number": 4}]}}})";
}

class ArticleFetchTest : public NntpClientTest {
 protected:
  // Numbers in ARTICLE count within the selected group, so g is selected before a test fetches. A
  // failed step is only recorded by EXPECT, and the client is returned all the same.
  std::unique_ptr<nntp::Client> Connected(nntp::ServerAccess access) {
    auto client = std::make_unique<nntp::Client>(door, access);
    EXPECT_TRUE(client->Connect().ok());
    EXPECT_TRUE(client->SelectGroup("g").outcome.ok());
    return client;
  }
};

TEST_F(ArticleFetchTest, ArticlesComeWholeWithDotStuffingUndone) {
  Start(Scenario(""));
  auto client = Connected(Access());
  nntp::Outcome outcome;
  std::vector<nntp::Article> got = Fetch(*client, {1, 2, 3, 4}, &outcome);
  ASSERT_TRUE(outcome.ok()) << outcome.reason;
  ASSERT_EQ(got.size(), 4u);
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].number, i + 1);
    EXPECT_TRUE(got[i].outcome.ok());
    // The id on the 220 line and the one in the article's own header are reported apart; for these
    // articles they agree.
    EXPECT_EQ(got[i].reply_id, got[i].header_id);
  }
  // A line that begins with a dot travels with one more in front, so the lone "." arrives as "..".
  // Left doubled, the text would differ here; taken as the end line, it would lose "end".
  EXPECT_EQ(got[2].text,
            "Subject: three\nMessage-ID: <three@test>\n\n.leading dot\n..two dots\n.\nend\n");
  EXPECT_EQ(got[0].header_id, "<1.g@test>");
  // All four were asked before the first reply was read.
  std::vector<std::string> commands = Commands();
  ASSERT_GE(commands.size(), 4u);
  // Counting from the end leaves out however many commands connecting and selecting the group
  // took.
  EXPECT_EQ(commands[commands.size() - 4], "plain ARTICLE 1");
}

TEST_F(ArticleFetchTest, GapsOf423AreGoneAndTheRestArrives) {
  // Number 2 is listed but gone and number 3 is not listed at all. Both come back as entries of
  // their own with kGone, and neither spoils the outcome of the whole fetch.
  Start(R"({"groups": {"g": {"articles": [{"number": 1}, {"number": 2, "gone": true},
           {"number": 4}]}}})");
  auto client = Connected(Access());
  nntp::Outcome outcome;
  std::vector<nntp::Article> got = Fetch(*client, {1, 2, 3, 4}, &outcome);
  EXPECT_TRUE(outcome.ok());
  ASSERT_EQ(got.size(), 4u);
  EXPECT_TRUE(got[0].outcome.ok());
  EXPECT_EQ(got[1].outcome.status, Status::kGone);
  EXPECT_EQ(got[2].outcome.status, Status::kGone);
  EXPECT_NE(got[2].outcome.reason.find("423"), std::string::npos);
  EXPECT_TRUE(got[3].outcome.ok());
}

TEST_F(ArticleFetchTest, DroppedMidArticleThenReconnected) {
  // With "times" at 1 the drop happens once, so the second connection can get article 2.
  Start(Scenario(R"("faults": [{"type": "drop", "article": 2, "times": 1}])"));
  auto client = Connected(Access());
  nntp::Outcome outcome;
  std::vector<nntp::Article> got = Fetch(*client, {1, 2, 3}, &outcome);
  EXPECT_EQ(outcome.status, Status::kConnectionLost);
  // Three were asked for, but the fetch ends with the article that broke: 1 whole, 2 with the
  // failure and no text, and no entry for 3.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].outcome.ok());
  EXPECT_EQ(got[1].outcome.status, Status::kConnectionLost);
  EXPECT_TRUE(got[1].text.empty());
  EXPECT_FALSE(client->connected());
  // A lost client is replaced, not revived. The new fetch starts again at 2, the number whose text
  // was dropped.
  client = Connected(Access());
  got = Fetch(*client, {2, 3}, &outcome);
  EXPECT_TRUE(outcome.ok());
  ASSERT_EQ(got.size(), 2u);
  EXPECT_TRUE(got[0].outcome.ok());
}

TEST_F(ArticleFetchTest, BrokenBlocksDropThePartialArticle) {
  struct Case {
    const char* fault;
    Status status;
  };
  // The first three break the format while bytes still arrive, hence kProtocolError; the last
  // never gets its end line, hence kConnectionLost.
  const Case cases[] = {
      {"bare_lf_end", Status::kProtocolError},
      {"bare_lf", Status::kProtocolError},
      {"nul", Status::kProtocolError},
      {"unterminated", Status::kConnectionLost},
  };
  for (const Case& c : cases) {
    // For "nul" this gives "faults": [{"type": "nul", "article": 3}].
    Start(Scenario(std::string(R"("faults": [{"type": ")") + c.fault + R"(", "article": 3}])"));
    auto client = Connected(Access());
    nntp::Outcome outcome;
    std::vector<nntp::Article> got = Fetch(*client, {2, 3, 4}, &outcome);
    EXPECT_EQ(outcome.status, c.status) << c.fault << ": " << outcome.reason;
    ASSERT_EQ(got.size(), 2u) << c.fault;
    EXPECT_TRUE(got[0].outcome.ok()) << c.fault;
    EXPECT_EQ(got[1].outcome.status, c.status) << c.fault;
    EXPECT_TRUE(got[1].text.empty()) << c.fault;
    // After a malformed block nobody can tell where the next reply begins, so the connection is
    // given up even for a protocol error, and article 4 gets no entry.
    EXPECT_FALSE(client->connected()) << c.fault;
    server.reset();
  }
}

TEST_F(ArticleFetchTest, StallMidFetchTimesOut) {
  Start(Scenario(R"("faults": [{"type": "stall", "article": 2}])"));
  nntp::ServerAccess access = Access();
  access.timeout_seconds = 3;
  auto client = Connected(access);
  // Replaced only after Connected() returns, so connecting and selecting the group ran on the poll
  // that was there before.
  door.calls().poll = ShortPoll;
  nntp::Outcome outcome;
  std::vector<nntp::Article> got = Fetch(*client, {1, 2, 3}, &outcome);
  EXPECT_EQ(outcome.status, Status::kTimeout);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].outcome.status, Status::kTimeout);
}

TEST_F(ArticleFetchTest, TooLargeIsReadOutAndTheNextArrives) {
  std::string body(5000, 'x');
  Start(R"({"groups": {"g": {"articles": [{"number": 1, "text": "Subject: big\n\n)" + body +
        R"(\n"}, {"number": 2}]}}})");
  nntp::ServerAccess access = Access();
  // The body of 5000 bytes is well over this limit of 1000. That fails one article, not the fetch:
  // its block is still read to the end line, or the reply for 2 could not be found.
  access.max_article = 1000;
  auto client = Connected(access);
  nntp::Outcome outcome;
  std::vector<nntp::Article> got = Fetch(*client, {1, 2}, &outcome);
  EXPECT_TRUE(outcome.ok());
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].outcome.status, Status::kTooLarge);
  EXPECT_TRUE(got[0].text.empty());
  EXPECT_TRUE(got[1].outcome.ok());
}

TEST_F(ArticleFetchTest, MessageIdOfThe220LineAndOfTheHeaderBothReported) {
  // The server names one id in its reply and another in the header. The client passes both on
  // without choosing between them or failing the article.
  Start(R"({"groups": {"g": {"articles": [{"number": 1, "message_id": "<real@test>",
           "reply_id": "<other@test>"}]}}})");
  auto client = Connected(Access());
  std::vector<nntp::Article> got = Fetch(*client, {1});
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].reply_id, "<other@test>");
  EXPECT_EQ(got[0].header_id, "<real@test>");
}

TEST_F(ArticleFetchTest, Login480MidSessionLogsInOnceMore) {
  Start(Scenario(R"("user": "sysop", "password": "pw", "auth_needs_tls": false,
                    "require_auth": true, "revoke_auth_after": 2)"));
  nntp::ServerAccess access = Access();
  access.user = "sysop";
  access.password = "pw";
  access.plain_login = true;
  auto client = Connected(access);
  nntp::Outcome outcome;
  std::vector<nntp::Article> got = Fetch(*client, {1, 2, 3, 4}, &outcome);
  ASSERT_TRUE(outcome.ok()) << outcome.reason;
  ASSERT_EQ(got.size(), 4u);
  for (const nntp::Article& article : got) EXPECT_TRUE(article.outcome.ok()) << article.number;
  EXPECT_EQ(got[2].number, 3u);
  // One login from Connected() and one in the middle of the fetch. GROUP is counted twice for the
  // same reason: the group is selected again after the second login, before the remaining numbers
  // are asked for.
  EXPECT_EQ(CountCommands("AUTHINFO PASS"), 2);
  EXPECT_EQ(CountCommands("GROUP g"), 2);
}

TEST_F(ArticleFetchTest, SinkStopsTheFetch) {
  Start(Scenario(""));
  auto client = Connected(Access());
  std::vector<std::uint64_t> numbers = {1, 2, 3, 4};
  int handed = 0;
  nntp::Outcome outcome = client->FetchArticles(numbers, [&](nntp::Article&&) {
    ++handed;
    // Returning false ends the handing over after the first article. The caller's wish to stop is
    // no failure, so the outcome stays ok.
    return false;
  });
  EXPECT_TRUE(outcome.ok());
  EXPECT_EQ(handed, 1);
  // The replies asked for were read out: the session is in step.
  EXPECT_TRUE(client->SelectGroup("g").outcome.ok());
}

}  // namespace
