// One server's part of a fetch: a session with it, and for each of its
// groups the new articles since the group's mark, added to the spool in
// batches. A batch's articles are linked under their numbers only after
// one sync, and the state (marks, history) that counts them is written
// after the links, so that a crash costs at most the batch on its way to
// disk and the articles taken since, which the history then keeps from
// being stored twice. The sync runs while the next batch comes in.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "net/door.h"
#include "runlog/run_log.h"
#include "spool/spool_writer.h"
#include "tools/fetch/fetch_config.h"
#include "tools/fetch/fetch_state.h"
#include "tools/fetch/nntp/nntp_client.h"

/// What a server gave, for its closing line.
struct ServerTally {
  std::uint64_t articles = 0;
  std::uint64_t bytes = 0;
  std::uint64_t duplicates = 0;
  std::uint64_t expired = 0;  // 423 or 430
  std::uint64_t too_large = 0;
  std::uint64_t failed = 0;   // failed twice, left for the next run
};

enum class ServerEnd {
  kDone,          // every group of it fetched
  kIncomplete,    // some group or article is left for the next run
  kLoginRefused,  // 481: the run ends with exit 2
  kSpoolFailed,   // the spool or the state could not be written: the run stops
  kTimeUp,        // the run's time limit passed
};

/// What the run hands each server.
struct FetchRun {
  platform::Host& host;
  RunLog& log;
  net::Door& door;
  FetchState& state;
  spool::SpoolWriter* writer;  // null in check mode: nothing is written
  std::string state_path;
  std::chrono::steady_clock::time_point deadline;
  std::chrono::milliseconds retry_pause{1000};
  std::size_t batch_articles = 500;
  bool progress = false;  // a progress line per group on the console
};

class ServerFetch {
 public:
  ServerFetch(FetchRun& run, const ServerConfig& server, std::string password);
  ~ServerFetch();
  ServerFetch(const ServerFetch&) = delete;
  ServerFetch& operator=(const ServerFetch&) = delete;

  /// Fetches `groups` (those of the configuration that name this server),
  /// in their order.
  ServerEnd Fetch(const std::vector<const GroupConfig*>& groups);

  /// Connects and reports what a fetch of `groups` would take, on the
  /// console; writes nothing.
  ServerEnd Check(const std::vector<const GroupConfig*>& groups);

  const ServerTally& Tally() const { return tally_; }

  /// The groups fetched whole from this server in this run.
  const std::vector<std::string>& Completed() const { return completed_; }

  /// "NAME: 12 articles, 34567 bytes fetched; 2 duplicates, 1 expired skipped".
  std::string ClosingLine() const;

 private:
  struct GroupFetch;

  bool Connect(bool again);
  bool SelectGroup(const std::string& group, nntp::GroupInfo* info);
  void FetchGroup(const GroupConfig& group);
  bool FetchListed(GroupFetch& g, const std::vector<nntp::ListedArticle>& listed);
  bool CommitBatch(GroupFetch& g);
  bool BeginBatch(GroupFetch& g);
  bool FinishBatch(GroupFetch& g);
  void SpoolFailed(GroupFetch& g, const std::string& what);
  bool TimeUp() const;
  void Fail(const std::string& group, const std::string& reason);

  FetchRun& run_;
  const ServerConfig& server_;
  std::string password_;
  std::unique_ptr<nntp::Client> client_;
  ServerTally tally_;
  ServerEnd end_ = ServerEnd::kDone;
  std::string selected_;
  std::vector<std::string> completed_;
  int reconnects_ = 0;
};
