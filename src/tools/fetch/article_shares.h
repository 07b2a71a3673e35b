// A group's new article numbers shared out among a server's connections.
// Each connection takes a share, a run of the numbers in their order, asks
// for it over its own pipeline and hands each answer in; the answers come
// out again in the order of the numbers, whichever connection had them
// first. So the spool takes a group's articles in the server's order (a
// newer posting of a FAQ is filed after the older one), and Settled, the
// count of numbers answered without a gap from the first, never passes a
// number still being fetched: a mark set from it is safe.
//
// A connection that cannot go on gives the rest of its share back, and the
// next share taken is the lowest given back. A share that would begin too
// far past the first unanswered number, or while the answers held for
// their turn are too large, waits; the share that begins at that number is
// never kept waiting, so the connections cannot all wait on one another.
//
// Not locked: its user holds one lock around every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "tools/fetch/nntp/nntp_client.h"

class ArticleShares {
 public:
  struct Limits {
    std::size_t share = 1;       ///< numbers in a share
    std::size_t most_ahead = 1;  ///< how far past the first unanswered number a share may begin
    std::size_t most_bytes = std::size_t(64) << 20;  ///< of the answers held for their turn
  };

  ArticleShares(std::vector<std::uint64_t> numbers, Limits limits);

  /// Indices [first, end) into the numbers.
  struct Share {
    std::size_t first = 0;
    std::size_t end = 0;
  };

  enum class Take {
    kTaken,
    kWait,  ///< none may be taken now; an answer or a share ended may change that
    kNone,  ///< nothing is left to take and no share is out
  };
  Take TakeShare(Share* share);

  /// Ends a share taken; `rest`, the part of it not answered, is given
  /// back (empty when every number was answered).
  void EndShare(Share rest);

  /// The answer for the number at `index`, from the connection holding it.
  void Answer(std::size_t index, nntp::Article&& article);

  /// Moves the next answer in the numbers' order to `*article`, once it
  /// has come; false while it has not.
  bool NextInOrder(nntp::Article* article);

  /// How many numbers, from the first, were handed out by NextInOrder.
  std::size_t Settled() const { return settled_; }
  std::size_t size() const { return numbers_.size(); }
  std::uint64_t Number(std::size_t index) const { return numbers_[index]; }
  std::span<const std::uint64_t> Numbers(Share share) const {
    return std::span<const std::uint64_t>(numbers_).subspan(share.first, share.end - share.first);
  }

 private:
  std::vector<std::uint64_t> numbers_;
  Limits limits_;
  std::size_t next_ = 0;            // the first index never taken
  std::vector<Share> given_back_;   // by their first index
  std::size_t out_ = 0;             // shares taken and not ended
  std::map<std::size_t, nntp::Article> held_;  // answered, waiting for their turn
  std::size_t held_bytes_ = 0;
  std::size_t settled_ = 0;
};
