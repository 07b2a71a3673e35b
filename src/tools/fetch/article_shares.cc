#include "tools/fetch/article_shares.h"

#include <algorithm>
#include <utility>

ArticleShares::ArticleShares(std::vector<std::uint64_t> numbers, Limits limits)
    : numbers_(std::move(numbers)), limits_(limits) {
  limits_.share = std::max<std::size_t>(limits_.share, 1);
  limits_.most_ahead = std::max<std::size_t>(limits_.most_ahead, 1);
}

ArticleShares::Take ArticleShares::TakeShare(Share* share) {
  Share candidate;
  if (!given_back_.empty()) {
    candidate = given_back_.front();
  } else if (next_ < numbers_.size()) {
    candidate = {next_, std::min(next_ + limits_.share, numbers_.size())};
  } else {
    return out_ == 0 ? Take::kNone : Take::kWait;
  }
  // The share whose turn it is goes out whatever is held.
  if (candidate.first > settled_ && (candidate.first - settled_ >= limits_.most_ahead ||
                                     held_bytes_ >= limits_.most_bytes)) {
    return Take::kWait;
  }
  if (!given_back_.empty()) {
    given_back_.erase(given_back_.begin());
  } else {
    next_ = candidate.end;
  }
  ++out_;
  *share = candidate;
  return Take::kTaken;
}

void ArticleShares::EndShare(Share rest) {
  if (out_ > 0) --out_;
  if (rest.first >= rest.end) return;
  auto at = std::lower_bound(given_back_.begin(), given_back_.end(), rest,
                             [](const Share& a, const Share& b) { return a.first < b.first; });
  given_back_.insert(at, rest);
}

void ArticleShares::Answer(std::size_t index, nntp::Article&& article) {
  held_bytes_ += article.text.size();
  held_.insert_or_assign(index, std::move(article));
}

bool ArticleShares::NextInOrder(nntp::Article* article) {
  auto it = held_.find(settled_);
  if (it == held_.end()) return false;
  held_bytes_ -= it->second.text.size();
  *article = std::move(it->second);
  held_.erase(it);
  ++settled_;
  return true;
}
