// One server's part of a fetch: up to `connections` sessions with it, and
// for each of its groups the new articles since the group's mark, shared
// out among the sessions (group_fetch.h) and added to the spool in the
// server's order, in batches. A batch's articles are linked under their
// numbers only after one sync, and the state (marks, history) that counts
// them is written after the links, so that a crash costs at most the batch
// on its way to disk and the articles taken since, which the history then
// keeps from being stored twice. The sync runs while the next batch comes in.
//
// Each session runs on a thread of its own while a group is fetched; what
// they share (the run's state, spool, log and console, the tally) is
// touched under one lock. The door's connections are each of one thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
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

  /// Connects (once, whatever `connections` says) and reports what a
  /// fetch of `groups` would take, on the console; writes nothing.
  ServerEnd Check(const std::vector<const GroupConfig*>& groups);

  const ServerTally& Tally() const { return tally_; }

  /// The groups fetched whole from this server in this run.
  const std::vector<std::string>& Completed() const { return completed_; }

  /// "NAME: 12 articles, 34567 bytes fetched; 2 duplicates, 1 expired skipped".
  std::string ClosingLine() const;

 private:
  class GroupFetch;

  // One of the server's sessions.
  struct Channel {
    int number = 1;  // from 1, for the log
    std::unique_ptr<nntp::Client> client;
    std::string selected;  // the group selected in it
    bool opened = false;   // a connect was tried
    bool retired = false;  // not used again in this run (never the first)
  };

  // Connects `channel`; `again`, after a pause, counts against the run's
  // new connections. On failure the reason is a sentence for the log. A
  // 481 in the first session ends the run (kLoginRefused). Takes the lock
  // itself for what it shares: the caller does not hold it.
  nntp::Outcome Connect(Channel& channel, bool again);
  bool SelectGroup(Channel& channel, const std::string& group, nntp::GroupInfo* info);
  // The session that selects and lists the next group: the first one still
  // connected, else the first.
  Channel& Lead();
  // The lead, then the other sessions not retired, as many as `articles`
  // give work to.
  std::vector<Channel*> Workers(Channel& lead, std::size_t articles);
  // How many sessions `articles` give work to (group_fetch.cc).
  static std::size_t SessionsFor(std::size_t articles);
  // The level-2 line for the sessions the server refused on their first
  // connect since the last such line.
  void ReportRefusals();
  void FetchGroup(const GroupConfig& group);
  bool TimeUp() const;
  // Logs a failure and leaves the server incomplete. While sessions run in
  // parallel the caller holds mutex_.
  void Fail(const std::string& group, const std::string& reason);

  FetchRun& run_;
  const ServerConfig& server_;
  std::string password_;
  std::vector<std::unique_ptr<Channel>> channels_;  // `connections` of them
  std::mutex mutex_;  // over run_'s state, writer, log and console, and the members below
  ServerTally tally_;
  ServerEnd end_ = ServerEnd::kDone;
  std::vector<std::string> completed_;
  int reconnects_ = 0;
  std::vector<std::string> refusals_;  // reasons, not yet logged
};
