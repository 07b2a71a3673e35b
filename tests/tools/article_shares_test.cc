// The sharing of a group's numbers among connections: answers come out in
// the numbers' order whoever brought them, a share too far ahead waits but
// the one whose turn it is never does, and what a connection gives back is
// taken up first.
#include "tools/fetch/article_shares.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Take = ArticleShares::Take;

nntp::Article Answered(std::uint64_t number, std::size_t bytes = 1) {
  nntp::Article article;
  article.number = number;
  article.text = std::string(bytes, 'x');
  return article;
}

std::vector<std::uint64_t> Drain(ArticleShares& shares) {
  std::vector<std::uint64_t> out;
  nntp::Article article;
  while (shares.NextInOrder(&article)) out.push_back(article.number);
  return out;
}

TEST(ArticleSharesTest, AnswersComeOutInTheNumbersOrder) {
  ArticleShares shares({11, 12, 13, 14, 15, 16}, {.share = 2, .most_ahead = 6});
  ArticleShares::Share a, b, c;
  ASSERT_EQ(shares.TakeShare(&a), Take::kTaken);
  ASSERT_EQ(shares.TakeShare(&b), Take::kTaken);
  ASSERT_EQ(shares.TakeShare(&c), Take::kTaken);
  EXPECT_EQ(shares.Numbers(b)[0], 13u);
  EXPECT_EQ(shares.TakeShare(&c), Take::kWait);  // none left, but shares are out
  shares.Answer(2, Answered(13));
  shares.Answer(3, Answered(14));
  shares.Answer(4, Answered(15));
  EXPECT_TRUE(Drain(shares).empty());  // 11 has not come
  shares.Answer(0, Answered(11));
  EXPECT_EQ(Drain(shares), (std::vector<std::uint64_t>{11}));
  shares.Answer(1, Answered(12));
  EXPECT_EQ(Drain(shares), (std::vector<std::uint64_t>{12, 13, 14, 15}));
  EXPECT_EQ(shares.Settled(), 5u);
  shares.EndShare({2, 2});
  shares.EndShare({0, 0});
  EXPECT_EQ(shares.TakeShare(&a), Take::kWait);
  shares.Answer(5, Answered(16));
  shares.EndShare({6, 6});
  EXPECT_EQ(Drain(shares), (std::vector<std::uint64_t>{16}));
  EXPECT_EQ(shares.TakeShare(&a), Take::kNone);
}

TEST(ArticleSharesTest, AShareTooFarAheadWaitsButTheTurnsShareNeverDoes) {
  struct Case {
    const char* name;
    ArticleShares::Limits limits;
    std::size_t held_bytes;
  };
  const Case cases[] = {
      {"by numbers", {.share = 2, .most_ahead = 5}, 1},
      {"by bytes", {.share = 2, .most_ahead = 100, .most_bytes = 1000}, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ArticleShares shares({1, 2, 3, 4, 5, 6, 7, 8}, c.limits);
    ArticleShares::Share first, second, third;
    ASSERT_EQ(shares.TakeShare(&first), Take::kTaken);   // 1-2
    ASSERT_EQ(shares.TakeShare(&second), Take::kTaken);  // 3-4
    shares.Answer(2, Answered(3, c.held_bytes));
    shares.Answer(3, Answered(4));
    shares.EndShare({4, 4});
    ArticleShares::Share next;
    if (c.held_bytes >= 1000) {
      EXPECT_EQ(shares.TakeShare(&next), Take::kWait);  // 5-6, with 1000 bytes held
    } else {
      ASSERT_EQ(shares.TakeShare(&third), Take::kTaken);  // 5-6 begins 4 past 1
      EXPECT_EQ(shares.TakeShare(&next), Take::kWait);    // 7-8 begins 6 past 1: too far
      shares.EndShare({4, 6});                            // given back unanswered
    }
    // The first connection gives up on 1-2: its share is the turn's, and
    // goes out whatever is held or ahead.
    shares.EndShare({0, 2});
    ASSERT_EQ(shares.TakeShare(&next), Take::kTaken);
    EXPECT_EQ(next.first, 0u);
    EXPECT_EQ(next.end, 2u);
    shares.Answer(0, Answered(1));
    shares.Answer(1, Answered(2));
    shares.EndShare({2, 2});
    EXPECT_EQ(Drain(shares), (std::vector<std::uint64_t>{1, 2, 3, 4}));
    ASSERT_EQ(shares.TakeShare(&next), Take::kTaken);
    EXPECT_EQ(shares.Numbers(next)[0], 5u);
  }
}

}  // namespace
