// One group's new articles, fetched over one or more of a server's
// sessions and put into the spool in the server's order. Each session asks
// for shares of the numbers over its own pipeline (article_shares.h); its
// answers are settled in order under the server's lock, whichever session
// brings the one whose turn it is: the Message-ID looked up in the history
// and the batch, the article staged, and every `batch_articles` the batch
// committed with one sync and the mark set to the last number settled.
// The history check and the staging are thus one step, so that two
// sessions never store one article twice, and a mark never passes a number
// another session is still fetching.
//
// A session dropped mid-article loses that article's part, connects again
// after the pause and goes on; one that cannot gives its share back to the
// others. An article that fails twice is skipped, and the mark stays below
// it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "tools/fetch/article_shares.h"
#include "tools/fetch/server_fetch.h"

class ServerFetch::GroupFetch {
 public:
  /// `done_through`: the mark the group starts from (every number up to
  /// it taken care of); `high`: the server's highest number.
  GroupFetch(ServerFetch& server, const GroupConfig& group, std::uint64_t done_through,
             std::uint64_t high);

  /// Fetches `numbers` over `channels` (the first on this thread, each
  /// other on one of its own), commits the last batch, and sets the mark:
  /// to `high` when every number was taken care of. False when some are
  /// left for the next run.
  bool Run(std::vector<std::uint64_t> numbers, const std::vector<Channel*>& channels);

  /// Commits what is staged (after the batch whose sync is under way),
  /// then sets the mark and writes the state.
  /// False when the spool or the state could not be written (kSpoolFailed).
  /// The caller holds the lock while sessions run.
  bool CommitBatch();

  std::size_t taken() const { return taken_; }

 private:
  void Work(Channel& channel);
  bool FetchShare(Channel& channel, ArticleShares::Share share);
  bool Ready(Channel& channel, bool again);
  // With the lock held:
  void Answer(std::size_t index, nntp::Article&& article);
  void Settle(nntp::Article&& article);
  // A batch's sync begins while the next batch comes in; its links, the
  // mark and the state follow once the sync has ended.
  bool BeginBatch();
  bool FinishBatch();
  void SpoolFailed(const std::string& what, const platform::Failure& failure);
  void Stop(ServerEnd end);
  void Freeze(std::uint64_t number);
  std::string Where(const Channel& channel) const;

  ServerFetch& server_;
  const GroupConfig& group_;
  std::uint64_t high_;
  std::uint64_t done_through_;  // every listed number up to it is taken care of
  bool frozen_ = false;         // an article is left: the mark stays below it
  std::uint64_t frozen_mark_ = 0;
  struct Staged {
    std::uint64_t number;
    std::string header_id, reply_id;
  };
  std::vector<Staged> pending_;  // the staged articles
  std::vector<Staged> syncing_;  // the batch whose sync is under way
  std::uint64_t syncing_through_ = 0;  // done_through_ when its sync began
  std::unordered_set<std::string> batch_ids_;  // of pending_ and syncing_
  std::size_t taken_ = 0, listed_ = 0;

  std::optional<ArticleShares> shares_;
  std::vector<int> failures_;  // connection failures of each number
  std::condition_variable changed_;  // an answer settled, a share ended, or the fetch stopped
  bool stop_ = false;
  bool spool_failed_ = false;
};

/// A failure that closed the session's connection.
inline bool ConnectionFailed(nntp::Status status) {
  return status == nntp::Status::kConnectionLost || status == nntp::Status::kTimeout ||
         status == nntp::Status::kProtocolError;
}
