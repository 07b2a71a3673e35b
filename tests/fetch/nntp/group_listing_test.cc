// GROUP with its empty and malformed forms and 411; the listing by OVER,
// XOVER or LISTGROUP.
#include <gtest/gtest.h>

#include <algorithm>

#include "fetch/nntp/client_fixture.h"

namespace {

using nntp::Status;

// Each case becomes a group of its own, g0 to g6, with its 211 line scripted word for word, so
// that one session meets the good and the malformed replies in turn.
TEST_F(NntpClientTest, EmptyGroupFormsAndMalformed211) {
  struct Case {
    const char* reply;
    Status status;
    bool empty;
  };
  // The numbers after 211 are count, low and high. The malformed rows have a count that is no
  // number, a line that ends before high, and a negative count.
  const Case cases[] = {
      {"211 0 0 0 g", Status::kOk, true},
      {"211 0 5 4 g", Status::kOk, true},   // high = low - 1
      {"211 0 17 3 g", Status::kOk, true},  // high below low
      {"211 3 10 12 g", Status::kOk, false},
      {"211 x 1 2 g", Status::kProtocolError, false},
      {"211 3 1", Status::kProtocolError, false},
      {"211 -1 1 2 g", Status::kProtocolError, false},
  };
  std::string groups;
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    if (i) groups += ", ";
    groups += "\"g" + std::to_string(i) + "\": {\"reply_211\": \"" + cases[i].reply + "\"}";
  }
  Start("{\"groups\": {" + groups + "}}");
  nntp::Client client(door, Access());
  ASSERT_TRUE(client.Connect().ok());
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    nntp::GroupInfo info = client.SelectGroup("g" + std::to_string(i));
    EXPECT_EQ(info.outcome.status, cases[i].status) << cases[i].reply;
    // Only a reply that was understood has numbers worth asking about; after a malformed one just
    // the status is checked.
    if (info.outcome.ok()) {
      EXPECT_EQ(info.empty(), cases[i].empty) << cases[i].reply;
    }
  }
  // A malformed 211 leaves the session usable.
  EXPECT_TRUE(client.SelectGroup("g3").outcome.ok());
  // g3 is the "211 3 10 12 g" row, so count, low and high all differ and a mix-up between them
  // would show.
  nntp::GroupInfo info = client.SelectGroup("g3");
  EXPECT_EQ(info.count, 3u);
  EXPECT_EQ(info.low, 10u);
  EXPECT_EQ(info.high, 12u);
}

TEST_F(NntpClientTest, VanishedGroupIs411AndSessionGoesOn) {
  Start(R"({"groups": {"g": {"articles": [{"number": 1}]}}})");
  nntp::Client client(door, Access());
  ASSERT_TRUE(client.Connect().ok());
  nntp::GroupInfo gone = client.SelectGroup("news.gone");
  EXPECT_EQ(gone.outcome.status, Status::kNoSuchGroup);
  EXPECT_NE(gone.outcome.reason.find("411"), std::string::npos);
  EXPECT_TRUE(client.SelectGroup("g").outcome.ok());
  // The status is that of a 411, though no reply stands behind it: the two GROUP commands counted
  // below are those for news.gone and g.
  EXPECT_EQ(client.SelectGroup("bad name").outcome.status, Status::kNoSuchGroup);
  EXPECT_EQ(CountCommands("GROUP"), 2);  // a name with a blank is never sent
}

// The settings of a row switch off abilities of the server, and `used` is the command that must
// carry the listing in the end. Where that is LISTGROUP, the reply has article numbers only, so
// neither a message id nor a size can be expected.
TEST_F(NntpClientTest, ListingFallsBackFromOverToXoverToListgroup) {
  struct Case {
    const char* settings;
    const char* used;
    bool with_ids;
  };
  const Case cases[] = {
      {R"("over": true)", "OVER 2-9", true},
      {R"("over": false)", "XOVER 2-9", true},
      {R"("over": false, "xover": false)", "LISTGROUP g 2-9", false},
      {R"("capabilities": false, "over": false, "xover": false)", "LISTGROUP g 2-9", false},
      {R"("over": false, "xover": false, "listgroup_range": false)", "LISTGROUP g", false},
  };
  for (const Case& c : cases) {
    Start(std::string("{") + c.settings +
          R"(, "groups": {"g": {"articles": [{"number": 1}, {"number": 2},
             {"number": 5, "message_id": "<five@test>"}, {"number": 12}]}}})");
    nntp::Client client(door, Access());
    ASSERT_TRUE(client.Connect().ok());
    ASSERT_TRUE(client.SelectGroup("g").outcome.ok());
    // Articles 1 and 12 lie outside 2-9 and must not be listed. In the last row the command goes
    // out as "LISTGROUP g" without a range, so the client itself has to drop them.
    nntp::Listing listing = client.ListNew(2, 9);
    ASSERT_TRUE(listing.outcome.ok()) << c.settings << ": " << listing.outcome.reason;
    ASSERT_EQ(listing.articles.size(), 2u) << c.settings;
    EXPECT_EQ(listing.articles[0].number, 2u);
    EXPECT_EQ(listing.articles[1].number, 5u);
    EXPECT_EQ(listing.articles[1].message_id, c.with_ids ? "<five@test>" : "") << c.settings;
    EXPECT_EQ(listing.articles[1].bytes > 0, c.with_ids) << c.settings;
    std::vector<std::string> commands = Commands();
    // Whole lines are compared, so "plain LISTGROUP g" is not satisfied by "plain LISTGROUP g
    // 2-9". The log was read before the second listing below, whose commands therefore do not
    // count.
    EXPECT_EQ(std::count(commands.begin(), commands.end(), std::string("plain ") + c.used), 1)
        << c.settings;
    // A range without articles is an empty listing.
    nntp::Listing none = client.ListNew(6, 11);
    // The group has nothing between 5 and 12, so 6-11 finds no article, and that must not come
    // back as an error.
    EXPECT_TRUE(none.outcome.ok()) << c.settings << ": " << none.outcome.reason;
    EXPECT_TRUE(none.articles.empty()) << c.settings;
    client.Quit();
    // The server is stopped before its log is removed, so the next row starts with a log that
    // holds its own commands alone.
    server.reset();
    std::remove((dir / "commands.log").c_str());
  }
}

// A large group is listed a range at a time and handed on in order, each
// number once; a server whose LISTGROUP takes no range lists it whole once.
TEST_F(NntpClientTest, ALargeGroupIsListedInRangesInOrder) {
  struct Case {
    const char* settings;
    std::vector<std::string> commands;
  };
  // ListEach asks for 1000 numbers at a time, so 1 to 2500 takes three commands, the last one cut
  // to 2001-2500. In the second row XOVER and the ranged LISTGROUP are each tried once, on the
  // first range; the whole listing that follows then serves the other ranges too.
  const Case cases[] = {
      {R"("over": true)", {"OVER 1-1000", "OVER 1001-2000", "OVER 2001-2500"}},
      {R"("over": false, "xover": false, "listgroup_range": false)",
       {"XOVER 1-1000", "LISTGROUP g 1-1000", "LISTGROUP g"}},
  };
  for (const Case& c : cases) {
    Start(std::string("{") + c.settings +
          R"(, "groups": {"g": {"articles": [{"number": 1}, {"number": 1000},
             {"number": 1001}, {"number": 2000}, {"number": 2500}, {"number": 2600}]}}})");
    nntp::Client client(door, Access());
    ASSERT_TRUE(client.Connect().ok());
    ASSERT_TRUE(client.SelectGroup("g").outcome.ok());
    std::vector<std::uint64_t> numbers;
    nntp::Outcome listed = client.ListEach(
        1, 2500, [&](nntp::ListedArticle&& article) { numbers.push_back(article.number); });
    ASSERT_TRUE(listed.ok()) << c.settings << ": " << listed.reason;
    // The articles sit on both sides of the range edges, 1000 and 1001, 2000 and 2500, so one lost
    // or given twice at an edge would show. 2600 lies past the end asked for and must be missing.
    EXPECT_EQ(numbers, (std::vector<std::uint64_t>{1, 1000, 1001, 2000, 2500})) << c.settings;
    std::vector<std::string> sent;
    for (const std::string& line : Commands()) {
      // Searching for "OVER" finds XOVER as well, while CAPABILITIES and GROUP stay out of the
      // comparison.
      if (line.find("OVER") != std::string::npos || line.find("LISTGROUP") != std::string::npos)
        sent.push_back(line.substr(line.find(' ') + 1));
    }
    EXPECT_EQ(sent, c.commands) << c.settings;
    client.Quit();
    server.reset();
    std::remove((dir / "commands.log").c_str());
  }
}

// The first client is destroyed at the end of the inner block, and the second opens a new
// connection, which is when the server reads the rewritten scenario. The numbers fall from 101 to
// 3, so anything kept from the earlier session would give a wrong range.
TEST_F(NntpClientTest, RenumberedGroupShowsInTheNextSession) {
  Start(R"({"groups": {"g": {"articles": [{"number": 100}, {"number": 101}]}}})");
  {
    nntp::Client client(door, Access());
    ASSERT_TRUE(client.Connect().ok());
    EXPECT_EQ(client.SelectGroup("g").high, 101u);
  }
  Rewrite(R"({"groups": {"g": {"articles": [{"number": 1}, {"number": 2}, {"number": 3}]}}})");
  nntp::Client client(door, Access());
  ASSERT_TRUE(client.Connect().ok());
  nntp::GroupInfo info = client.SelectGroup("g");
  EXPECT_EQ(info.low, 1u);
  EXPECT_EQ(info.high, 3u);
  EXPECT_EQ(client.ListNew(info.low, info.high).articles.size(), 3u);
}

}  // namespace
