#include "tools/fetch/group_fetch.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "platform/platform.h"

namespace {

// Shares when several sessions work: small enough that each gets some of a
// small group, large enough that a pipeline seldom runs dry between two.
constexpr std::size_t kSmallestShare = 4;
constexpr std::size_t kLargestShare = 200;

}  // namespace

std::size_t ServerFetch::SessionsFor(std::size_t articles) {
  return (articles + kSmallestShare - 1) / kSmallestShare;
}

ServerFetch::GroupFetch::GroupFetch(ServerFetch& server, const GroupConfig& group,
                                    std::uint64_t done_through, std::uint64_t high)
    : server_(server), group_(group), high_(high), done_through_(done_through) {}

std::string ServerFetch::GroupFetch::Where(const Channel& channel) const {
  std::string where = "server " + server_.server_.name + ", group " + group_.name + ": ";
  if (server_.channels_.size() > 1) where += "connection " + std::to_string(channel.number) + ": ";
  return where;
}

void ServerFetch::GroupFetch::Freeze(std::uint64_t number) {
  if (frozen_) return;
  frozen_ = true;
  frozen_mark_ = number - 1;
}

void ServerFetch::GroupFetch::Stop(ServerEnd end) {
  stop_ = true;
  // The graver end holds: a refused login ends the run with 2 whatever
  // else the other sessions met.
  ServerEnd& now = server_.end_;
  if (now != ServerEnd::kLoginRefused &&
      !(now == ServerEnd::kSpoolFailed && end == ServerEnd::kTimeUp)) {
    now = end;
  }
  changed_.notify_all();
}

bool ServerFetch::GroupFetch::Run(std::vector<std::uint64_t> numbers,
                                  const std::vector<Channel*>& channels) {
  listed_ = numbers.size();
  if (!numbers.empty() && !channels.empty()) {
    // One session takes the whole group as one share: its pipeline never
    // runs dry before the end.
    ArticleShares::Limits limits;
    limits.share = channels.size() == 1
                       ? numbers.size()
                       : std::clamp(numbers.size() / (4 * channels.size()), kSmallestShare,
                                    kLargestShare);
    limits.most_ahead = 2 * channels.size() * limits.share;
    failures_.assign(numbers.size(), 0);
    shares_.emplace(std::move(numbers), limits);
    std::vector<std::thread> others;
    for (std::size_t i = 1; i < channels.size(); ++i) {
      others.emplace_back([this, channel = channels[i]] { Work(*channel); });
    }
    Work(*channels.front());
    for (std::thread& other : others) other.join();
  }
  bool whole = !shares_ || shares_->Settled() == shares_->size();
  if (!whole) {
    std::uint64_t left = shares_->Number(shares_->Settled());
    Freeze(left);
    if (!stop_) {
      server_.Fail(group_.name, "articles from " + std::to_string(left) +
                                    " on are left for the next run: no connection could fetch "
                                    "them");
    }
  }
  if (whole && !spool_failed_ && server_.end_ != ServerEnd::kLoginRefused) {
    // Numbers the listing did not name are not there.
    done_through_ = high_;
  }
  bool committed = CommitBatch();
  return whole && committed && !spool_failed_ && server_.end_ != ServerEnd::kLoginRefused;
}

// Takes shares until none is left, or this session can do no more.
void ServerFetch::GroupFetch::Work(Channel& channel) {
  if (!Ready(channel, false)) return;
  for (;;) {
    ArticleShares::Share share;
    {
      std::unique_lock lock(server_.mutex_);
      for (;;) {
        if (stop_) return;
        ArticleShares::Take take = shares_->TakeShare(&share);
        if (take == ArticleShares::Take::kNone) return;
        if (take == ArticleShares::Take::kTaken) break;
        changed_.wait(lock);
      }
    }
    bool going_on = FetchShare(channel, share);
    if (!going_on) return;
  }
}

// Connects (again) and selects the group. False, with a line in the log,
// when this session can do no more of the group; a session the server
// refused at its first connect is counted for ReportRefusals.
bool ServerFetch::GroupFetch::Ready(Channel& channel, bool again) {
  const bool first = !channel.opened;
  nntp::Outcome failure;
  for (int attempt = 0; attempt < 2; ++attempt) {
    const bool connect = again || !channel.client->connected();
    failure = connect ? server_.Connect(channel, channel.opened) : nntp::Outcome{};
    if (failure.ok() && channel.selected != group_.name) {
      nntp::GroupInfo info = channel.client->SelectGroup(group_.name);
      failure = info.outcome;
      if (failure.ok()) channel.selected = group_.name;
    }
    if (failure.ok()) return true;
    // A session left idle while other groups were fetched may have been
    // closed by the server: once more, newly connected.
    if (connect || !ConnectionFailed(failure.status)) break;
    again = true;
  }
  std::lock_guard lock(server_.mutex_);
  if (server_.end_ == ServerEnd::kLoginRefused) {
    Stop(ServerEnd::kLoginRefused);
    return false;
  }
  if (channel.number > 1) channel.retired = true;
  if (first && channel.number > 1) {
    server_.refusals_.push_back(failure.reason);
    return false;
  }
  server_.run_.log.LogLine(1, Where(channel) + failure.reason +
                                  (server_.channels_.size() > 1
                                       ? "; its articles are left to the other connections"
                                       : ""));
  return false;
}

// The numbers of `share` over `channel`, each answer settled as it comes.
// False when this session can do no more of the group, or the fetch stops;
// what it did not answer is given back.
bool ServerFetch::GroupFetch::FetchShare(Channel& channel, ArticleShares::Share share) {
  std::size_t at = share.first;
  bool again = false;
  bool going_on = true;
  while (at < share.end) {
    if (!Ready(channel, again)) {
      going_on = false;
      break;
    }
    again = false;
    std::span<const std::uint64_t> numbers = shares_->Numbers({at, share.end});
    bool connection_failed = false;
    bool stopped = false;
    std::string failure;
    nntp::Outcome outcome = channel.client->FetchArticles(numbers, [&](nntp::Article&& article) {
      if (ConnectionFailed(article.outcome.status)) {
        connection_failed = true;
        failure = article.outcome.reason;
        return false;
      }
      std::lock_guard lock(server_.mutex_);
      Answer(at++, std::move(article));
      if (!stop_ && server_.TimeUp()) Stop(ServerEnd::kTimeUp);
      stopped = stop_;
      return !stopped;
    });
    if (stopped) {
      going_on = false;
      break;
    }
    if (at >= share.end) break;
    if (!connection_failed) failure = outcome.reason;
    std::lock_guard lock(server_.mutex_);
    if (outcome.status == nntp::Status::kAuthRefused) {
      server_.run_.log.LogLine(1, Where(channel) + "the login was refused (" + outcome.reason +
                                      "); nothing more is fetched");
      Stop(ServerEnd::kLoginRefused);
      going_on = false;
      break;
    }
    // A wait that the time limit cut short is no failure of the article.
    if (server_.TimeUp()) {
      Stop(ServerEnd::kTimeUp);
      going_on = false;
      break;
    }
    // The article being read when the connection failed: its part is gone.
    // Failed twice, it is skipped with a line of its own when settled.
    const bool skipped = ++failures_[at] >= 2;
    if (skipped) {
      nntp::Article failed;
      failed.number = shares_->Number(at);
      failed.outcome = nntp::Outcome{nntp::Status::kConnectionLost, failure};
      Answer(at++, std::move(failed));
      if (at >= share.end) break;  // the next share connects again
    }
    if (!skipped) {
      server_.run_.log.LogLine(1, Where(channel) + "article " +
                                      std::to_string(shares_->Number(at)) + ": " + failure +
                                      "; the part read is dropped, connecting again");
    }
    again = true;
  }
  std::lock_guard lock(server_.mutex_);
  shares_->EndShare({std::min(at, share.end), share.end});
  changed_.notify_all();
  return going_on;
}

void ServerFetch::GroupFetch::Answer(std::size_t index, nntp::Article&& article) {
  shares_->Answer(index, std::move(article));
  nntp::Article next;
  while (shares_->NextInOrder(&next)) Settle(std::move(next));
  changed_.notify_all();
}

// One answer in its turn: stored unless the history or the batch holds its
// Message-ID, or skipped with its reason.
void ServerFetch::GroupFetch::Settle(nntp::Article&& article) {
  FetchRun& run = server_.run_;
  ServerTally& tally = server_.tally_;
  const std::string& name = server_.server_.name;
  done_through_ = article.number;
  ++taken_;
  if (spool_failed_) return;
  switch (article.outcome.status) {
    case nntp::Status::kOk: {
      std::string id = article.header_id.empty() ? article.reply_id : article.header_id;
      if (!article.reply_id.empty() && !article.header_id.empty() &&
          article.reply_id != article.header_id) {
        run.log.LogLine(1, "server " + name + ", group " + group_.name + ": article " +
                               std::to_string(article.number) + ": the 220 line names " +
                               article.reply_id + " but its header " + article.header_id +
                               "; it is stored by its header's");
      }
      if (run.state.Knows(id) || (!id.empty() && !batch_ids_.insert(id).second) ||
          (!article.reply_id.empty() && run.state.Knows(article.reply_id))) {
        ++tally.duplicates;
        break;
      }
      if (platform::Failure failure = run.writer->Stage(article.text); failure.failed()) {
        server_.Fail(group_.name, "cannot write into the spool " + run.writer->Directory() + ": " +
                                      platform::FailureReason(failure));
        Freeze(article.number);
        spool_failed_ = true;
        Stop(ServerEnd::kSpoolFailed);
        return;
      }
      pending_.push_back({article.number, id, article.reply_id});
      ++tally.articles;
      tally.bytes += article.text.size();
      break;
    }
    case nntp::Status::kGone:
      ++tally.expired;
      break;
    case nntp::Status::kTooLarge:
      ++tally.too_large;
      run.log.LogLine(1, "server " + name + ", group " + group_.name + ": article " +
                             std::to_string(article.number) + " is larger than max_article (" +
                             std::to_string(server_.server_.max_article) + " bytes); skipped");
      break;
    default:
      if (ConnectionFailed(article.outcome.status)) {
        server_.Fail(group_.name, "article " + std::to_string(article.number) + " failed twice (" +
                                      article.outcome.reason +
                                      "); skipped, and asked for again next run");
        ++tally.failed;
      } else {
        server_.Fail(group_.name, "article " + std::to_string(article.number) + ": " +
                                      article.outcome.reason + "; skipped");
      }
      Freeze(article.number);
      break;
  }
  // The batch before is linked as soon as its sync has ended.
  if ((pending_.size() >= std::max<std::size_t>(run.batch_articles, 1) && !BeginBatch()) ||
      (run.writer->CommitUnderWay() && run.writer->CommitSynced() && !FinishBatch())) {
    spool_failed_ = true;
    Stop(ServerEnd::kSpoolFailed);
  }
  if (run.progress) {
    platform::ConsoleWrite(run.host, name + " " + group_.name + ": " + std::to_string(taken_) +
                                         "/" + std::to_string(listed_) + "\r");
  }
}

bool ServerFetch::GroupFetch::CommitBatch() {
  FetchRun& run = server_.run_;
  if (run.writer->CommitUnderWay() && !FinishBatch()) return false;
  return BeginBatch() && FinishBatch();
}

bool ServerFetch::GroupFetch::BeginBatch() {
  FetchRun& run = server_.run_;
  if (run.writer->CommitUnderWay() && !FinishBatch()) return false;
  syncing_ = std::move(pending_);
  pending_.clear();
  syncing_through_ = done_through_;
  platform::Failure failure = run.writer->BeginCommit();
  if (!failure.failed()) return true;
  if (!syncing_.empty()) Freeze(syncing_.front().number);
  syncing_.clear();
  batch_ids_.clear();
  SpoolFailed("cannot add to the spool " + run.writer->Directory(), failure);
  return false;
}

bool ServerFetch::GroupFetch::FinishBatch() {
  FetchRun& run = server_.run_;
  const std::string& name = server_.server_.name;
  std::vector<std::int64_t> numbers;
  platform::Failure failure = run.writer->FinishCommit(&numbers);
  for (std::size_t i = 0; i < numbers.size() && i < syncing_.size(); ++i) {
    run.state.Remember(syncing_[i].header_id);
    run.state.Remember(syncing_[i].reply_id);
    run.state.SetSpoolHigh(std::max(run.state.SpoolHigh(), numbers[i]));
  }
  if (failure.failed() && numbers.size() < syncing_.size()) {
    Freeze(syncing_[numbers.size()].number);
  }
  for (const Staged& staged : syncing_) batch_ids_.erase(staged.header_id);
  syncing_.clear();
  if (failure.failed()) {
    SpoolFailed("cannot add to the spool " + run.writer->Directory(), failure);
  }
  std::uint64_t mark = frozen_ ? std::min(frozen_mark_, syncing_through_) : syncing_through_;
  std::uint64_t stored = 0;
  bool had = run.state.Mark(name, group_.name, &stored);
  // Within one group's fetch the mark only grows; a renumbered group was
  // set below the old mark before its first batch.
  if (!had || mark > stored) run.state.SetMark(name, group_.name, mark);
  if (platform::Failure written = WriteFetchState(run.host, run.state_path, run.state);
      written.failed()) {
    SpoolFailed("cannot write " + run.state_path, written);
    return false;
  }
  return !failure.failed();
}

void ServerFetch::GroupFetch::SpoolFailed(const std::string& what,
                                          const platform::Failure& failure) {
  FetchRun& run = server_.run_;
  server_.Fail(group_.name, what + ": " + platform::FailureReason(failure));
  server_.end_ = ServerEnd::kSpoolFailed;
  // The fetch stops: what is staged behind the failure is not linked.
  run.writer->Discard();
  pending_.clear();
}
