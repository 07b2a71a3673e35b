#include "tools/fetch/server_fetch.h"

#include <algorithm>
#include <memory>
#include <thread>
#include <unordered_set>
#include <utility>

#include "platform/platform.h"

namespace {

nntp::ServerAccess AccessOf(const ServerConfig& server, const std::string& password) {
  nntp::ServerAccess access;
  access.host = server.host;
  access.port = static_cast<std::uint16_t>(server.port);
  access.tls = server.tls == TlsMode::kImplicit   ? nntp::TlsMode::kImplicit
               : server.tls == TlsMode::kStartTls ? nntp::TlsMode::kStartTls
                                                  : nntp::TlsMode::kNone;
  access.ca_file = server.ca_file;
  access.user = server.user;
  access.password = password;
  access.plain_login = server.plain_login;
  access.connect_timeout_seconds = server.connect_timeout;
  access.timeout_seconds = server.timeout;
  access.max_article = static_cast<std::size_t>(server.max_article);
  return access;
}

// A server that drops every connection is given up after this many new
// ones, rather than costing a pause for each of its articles.
constexpr int kMostReconnects = 10;

bool ConnectionFailed(nntp::Status status) {
  return status == nntp::Status::kConnectionLost || status == nntp::Status::kTimeout ||
         status == nntp::Status::kProtocolError;
}

}  // namespace

// One group's fetch in progress.
struct ServerFetch::GroupFetch {
  explicit GroupFetch(const GroupConfig& fetched) : group(fetched) {}
  const GroupConfig& group;
  std::uint64_t high = 0;
  std::uint64_t done_through = 0;  // every listed number up to it is taken care of
  bool frozen = false;             // an article is left: the mark stays below it
  std::uint64_t frozen_mark = 0;
  struct Staged {
    std::uint64_t number;
    std::string header_id, reply_id;
  };
  std::vector<Staged> pending;  // the staged articles
  std::vector<Staged> syncing;  // the batch whose sync is under way
  std::uint64_t syncing_through = 0;  // done_through when its sync began
  std::unordered_set<std::string> batch_ids;  // of pending and syncing
  std::size_t taken = 0, listed = 0;

  void Freeze(std::uint64_t number) {
    if (frozen) return;
    frozen = true;
    frozen_mark = number - 1;
  }
};

ServerFetch::ServerFetch(FetchRun& run, const ServerConfig& server, std::string password)
    : run_(run),
      server_(server),
      password_(std::move(password)),
      client_(std::make_unique<nntp::Client>(run.door, AccessOf(server, password_))) {}

ServerFetch::~ServerFetch() = default;

bool ServerFetch::TimeUp() const { return std::chrono::steady_clock::now() >= run_.deadline; }

void ServerFetch::Fail(const std::string& group, const std::string& reason) {
  std::string where = "server " + server_.name;
  if (!group.empty()) where += ", group " + group;
  run_.log.LogLine(1, where + ": " + reason);
  if (end_ == ServerEnd::kDone) end_ = ServerEnd::kIncomplete;
}

bool ServerFetch::Connect(bool again) {
  if (again) {
    if (++reconnects_ > kMostReconnects) {
      Fail("", "connected again " + std::to_string(kMostReconnects) +
                   " times in this run; the rest is fetched next run");
      return false;
    }
    client_->Quit();
    std::this_thread::sleep_for(run_.retry_pause);
    client_ = std::make_unique<nntp::Client>(run_.door, AccessOf(server_, password_));
  }
  selected_.clear();
  nntp::Outcome outcome = client_->Connect();
  if (outcome.ok()) return true;
  if (outcome.status == nntp::Status::kAuthRefused) {
    run_.log.LogLine(1, "server " + server_.name + ": the login was refused (" + outcome.reason +
                            "); nothing more is fetched and the state stays as it was");
    end_ = ServerEnd::kLoginRefused;
    return false;
  }
  Fail("", (again ? "connecting again failed: " : "") + outcome.reason);
  return false;
}

bool ServerFetch::SelectGroup(const std::string& group, nntp::GroupInfo* info) {
  for (int attempt = 0;; ++attempt) {
    if (!client_->connected() && !Connect(true)) return false;
    *info = client_->SelectGroup(group);
    if (info->outcome.ok()) {
      selected_ = group;
      return true;
    }
    if (info->outcome.status == nntp::Status::kNoSuchGroup) {
      Fail(group, "the server has no such group (411); its mark is kept");
      return false;
    }
    if (attempt > 0 || !ConnectionFailed(info->outcome.status) || !Connect(true)) {
      if (end_ != ServerEnd::kLoginRefused) Fail(group, info->outcome.reason);
      return false;
    }
  }
}

bool ServerFetch::CommitBatch(GroupFetch& g) {
  if (run_.writer->CommitUnderWay() && !FinishBatch(g)) return false;
  return BeginBatch(g) && FinishBatch(g);
}

bool ServerFetch::BeginBatch(GroupFetch& g) {
  if (run_.writer->CommitUnderWay() && !FinishBatch(g)) return false;
  g.syncing = std::move(g.pending);
  g.pending.clear();
  g.syncing_through = g.done_through;
  if (run_.writer->BeginCommit() == platform::kNoError) return true;
  if (!g.syncing.empty()) g.Freeze(g.syncing.front().number);
  g.syncing.clear();
  g.batch_ids.clear();
  SpoolFailed(g, "cannot add to the spool " + run_.writer->Directory());
  return false;
}

bool ServerFetch::FinishBatch(GroupFetch& g) {
  std::vector<std::int64_t> numbers;
  platform::DosError error = run_.writer->FinishCommit(&numbers);
  for (std::size_t i = 0; i < numbers.size() && i < g.syncing.size(); ++i) {
    run_.state.Remember(g.syncing[i].header_id);
    run_.state.Remember(g.syncing[i].reply_id);
    run_.state.SetSpoolHigh(std::max(run_.state.SpoolHigh(), numbers[i]));
  }
  if (error != platform::kNoError && numbers.size() < g.syncing.size()) {
    g.Freeze(g.syncing[numbers.size()].number);
  }
  for (const GroupFetch::Staged& staged : g.syncing) g.batch_ids.erase(staged.header_id);
  g.syncing.clear();
  if (error != platform::kNoError) {
    SpoolFailed(g, "cannot add to the spool " + run_.writer->Directory());
  }
  std::uint64_t mark = g.frozen ? std::min(g.frozen_mark, g.syncing_through) : g.syncing_through;
  std::uint64_t stored = 0;
  bool had = run_.state.Mark(server_.name, g.group.name, &stored);
  // Within one group's fetch the mark only grows; a renumbered group was
  // set below the old mark before its first batch.
  if (!had || mark > stored) run_.state.SetMark(server_.name, g.group.name, mark);
  if (WriteFetchState(run_.host, run_.state_path, run_.state) != platform::kNoError) {
    SpoolFailed(g, "cannot write " + run_.state_path);
    return false;
  }
  return error == platform::kNoError;
}

void ServerFetch::SpoolFailed(GroupFetch& g, const std::string& what) {
  Fail(g.group.name,
       what + ": " + platform::HostErrorText(run_.host, platform::LastHostErrno(run_.host)));
  end_ = ServerEnd::kSpoolFailed;
  // The run stops: what is staged behind the failure is not linked.
  run_.writer->Discard();
  g.pending.clear();
}

bool ServerFetch::FetchListed(GroupFetch& g, const std::vector<nntp::ListedArticle>& listed) {
  // What the listing names by a Message-ID the history holds is not asked for.
  std::vector<std::uint64_t> queue;
  for (const nntp::ListedArticle& article : listed) {
    if (!article.message_id.empty() && run_.state.Knows(article.message_id)) {
      ++tally_.duplicates;
    } else {
      queue.push_back(article.number);
    }
  }
  g.listed = queue.size();
  std::vector<int> failures(queue.size(), 0);
  std::size_t next = 0;  // the index of the first number not yet answered
  while (next < queue.size()) {
    if (TimeUp()) {
      end_ = ServerEnd::kTimeUp;
      g.Freeze(queue[next]);
      return false;
    }
    // One pipeline for the rest of the group, committed in batches as the
    // articles come: a pipeline left to run dry at each batch would wait
    // for the server's last reply to be pushed out each time.
    std::span<const std::uint64_t> chunk(queue.data() + next, queue.size() - next);
    const std::size_t batch = std::max<std::size_t>(run_.batch_articles, 1);
    bool committed_badly = false;
    bool spool_failed = false;
    bool connection_failed = false;
    std::string failure;
    nntp::Outcome outcome = client_->FetchArticles(chunk, [&](nntp::Article&& article) {
      if (ConnectionFailed(article.outcome.status)) {
        connection_failed = true;
        failure = article.outcome.reason;
        return false;
      }
      // The answer is for the next number asked.
      g.done_through = article.number;
      ++next;
      ++g.taken;
      switch (article.outcome.status) {
        case nntp::Status::kOk: {
          std::string id = article.header_id.empty() ? article.reply_id : article.header_id;
          if (!article.reply_id.empty() && !article.header_id.empty() &&
              article.reply_id != article.header_id) {
            run_.log.LogLine(1, "server " + server_.name + ", group " + g.group.name +
                                    ": article " + std::to_string(article.number) +
                                    ": the 220 line names " + article.reply_id +
                                    " but its header " + article.header_id +
                                    "; it is stored by its header's");
          }
          if (run_.state.Knows(id) || (!id.empty() && !g.batch_ids.insert(id).second) ||
              (!article.reply_id.empty() && run_.state.Knows(article.reply_id))) {
            ++tally_.duplicates;
            break;
          }
          if (run_.writer->Stage(article.text) != platform::kNoError) {
            Fail(g.group.name, "cannot write into the spool " + run_.writer->Directory() + ": " +
                                   platform::HostErrorText(run_.host,
                                                           platform::LastHostErrno(run_.host)));
            end_ = ServerEnd::kSpoolFailed;
            g.Freeze(article.number);
            spool_failed = true;
            return false;
          }
          g.pending.push_back({article.number, id, article.reply_id});
          ++tally_.articles;
          tally_.bytes += article.text.size();
          break;
        }
        case nntp::Status::kGone:
          ++tally_.expired;
          break;
        case nntp::Status::kTooLarge:
          ++tally_.too_large;
          run_.log.LogLine(1, "server " + server_.name + ", group " + g.group.name + ": article " +
                                  std::to_string(article.number) + " is larger than max_article (" +
                                  std::to_string(server_.max_article) + " bytes); skipped");
          break;
        default:
          Fail(g.group.name, "article " + std::to_string(article.number) + ": " +
                                 article.outcome.reason + "; skipped");
          g.Freeze(article.number);
          break;
      }
      // The batch before is linked as soon as its sync has ended.
      if ((g.pending.size() >= batch && !BeginBatch(g)) ||
          (run_.writer->CommitUnderWay() && run_.writer->CommitSynced() && !FinishBatch(g))) {
        committed_badly = true;
        return false;
      }
      if (run_.progress) {
        platform::ConsoleWrite(run_.host, server_.name + " " + g.group.name + ": " +
                                              std::to_string(g.taken) + "/" +
                                              std::to_string(g.listed) + "\r");
      }
      return !TimeUp();
    });
    if (committed_badly || !CommitBatch(g) || spool_failed) return false;
    if (next >= queue.size()) break;
    if (outcome.ok() && !connection_failed) continue;  // the time limit stopped it
    if (!connection_failed) failure = outcome.reason;
    if (outcome.status == nntp::Status::kAuthRefused) {
      end_ = ServerEnd::kLoginRefused;
      return false;
    }
    // The article being read when the connection failed: its part is gone.
    if (++failures[next] >= 2) {
      Fail(g.group.name, "article " + std::to_string(queue[next]) + " failed twice (" + failure +
                             "); skipped, and asked for again next run");
      ++tally_.failed;
      g.Freeze(queue[next]);
      ++next;
      if (next >= queue.size()) break;
    }
    if (TimeUp()) {
      end_ = ServerEnd::kTimeUp;
      g.Freeze(queue[next]);
      return false;
    }
    run_.log.LogLine(1, "server " + server_.name + ", group " + g.group.name + ": article " +
                            std::to_string(queue[next]) + ": " + failure +
                            "; the part read is dropped, connecting again");
    if (!Connect(true)) {
      g.Freeze(queue[next]);
      return false;
    }
    nntp::GroupInfo info;
    if (!SelectGroup(g.group.name, &info)) {
      g.Freeze(queue[next]);
      return false;
    }
  }
  return true;
}

void ServerFetch::FetchGroup(const GroupConfig& group) {
  nntp::GroupInfo info;
  if (!SelectGroup(group.name, &info)) return;
  GroupFetch g(group);
  g.high = info.high;
  std::uint64_t mark = 0;
  bool had = run_.state.Mark(server_.name, group.name, &mark);
  std::uint64_t first = 0;
  if (info.empty()) {
    first = info.high + 1;
  } else if (had && info.high < mark) {
    run_.log.LogLine(1, "server " + server_.name + ", group " + group.name +
                            ": the server's highest number " + std::to_string(info.high) +
                            " is below the stored mark " + std::to_string(mark) +
                            ": the group was renumbered; fetching from its low mark " +
                            std::to_string(info.low) + ", the history keeping out duplicates");
    run_.state.SetMark(server_.name, group.name, info.low > 0 ? info.low - 1 : 0);
    first = info.low;
  } else if (had) {
    first = std::max(mark + 1, info.low);
  } else {
    std::uint64_t newest = static_cast<std::uint64_t>(server_.new_group);
    first = info.high >= newest ? std::max(info.low, info.high - newest + 1) : info.low;
  }
  first = std::max<std::uint64_t>(first, 1);  // article numbers begin at 1
  g.done_through = first - 1;
  if (first > info.high) {
    // Nothing new: a new or renumbered group still keeps where it stands.
    if (!had || info.high < mark) {
      g.done_through = info.high;
      CommitBatch(g);
    }
    return;
  }
  nntp::Listing listing = client_->ListNew(first, info.high);
  if (!listing.outcome.ok() && ConnectionFailed(listing.outcome.status) && Connect(true) &&
      SelectGroup(group.name, &info)) {
    listing = client_->ListNew(first, info.high);
  }
  if (!listing.outcome.ok()) {
    if (end_ != ServerEnd::kLoginRefused) Fail(group.name, listing.outcome.reason);
    return;
  }
  if (FetchListed(g, listing.articles)) {
    // Numbers the listing did not name are not there.
    g.done_through = info.high;
    CommitBatch(g);
  }
  if (run_.progress && g.taken > 0) platform::ConsoleWrite(run_.host, "\r\n");
}

ServerEnd ServerFetch::Fetch(const std::vector<const GroupConfig*>& groups) {
  if (!Connect(false)) return end_;
  for (const GroupConfig* group : groups) {
    if (TimeUp()) end_ = ServerEnd::kTimeUp;
    if (end_ == ServerEnd::kLoginRefused || end_ == ServerEnd::kSpoolFailed ||
        end_ == ServerEnd::kTimeUp) {
      break;
    }
    ServerEnd before = end_;
    end_ = ServerEnd::kDone;
    FetchGroup(*group);
    if (end_ == ServerEnd::kDone) completed_.push_back(group->name);
    if (end_ == ServerEnd::kDone) end_ = before;
  }
  client_->Quit();
  return end_;
}

ServerEnd ServerFetch::Check(const std::vector<const GroupConfig*>& groups) {
  if (!Connect(false)) return end_;
  std::string how = client_->secure() ? "inside TLS" : "without TLS";
  if (client_->authenticated()) how += ", logged in as " + server_.user;
  platform::ConsoleWriteLine(run_.host, "server " + server_.name + ": connected to " +
                                            server_.host + ":" + std::to_string(server_.port) +
                                            " " + how);
  for (const GroupConfig* group : groups) {
    nntp::GroupInfo info;
    if (!SelectGroup(group->name, &info)) continue;
    std::uint64_t mark = 0;
    bool had = run_.state.Mark(server_.name, group->name, &mark);
    std::uint64_t first = 0;
    if (info.empty()) {
      first = info.high + 1;
    } else if (had && info.high >= mark) {
      first = std::max(mark + 1, info.low);
    } else if (had) {
      first = info.low;  // renumbered
    } else {
      std::uint64_t newest = static_cast<std::uint64_t>(server_.new_group);
      first = info.high >= newest ? std::max(info.low, info.high - newest + 1) : info.low;
    }
    std::uint64_t take = 0, known = 0;
    if (first <= info.high) {
      nntp::Listing listing = client_->ListNew(first, info.high);
      if (!listing.outcome.ok()) {
        Fail(group->name, listing.outcome.reason);
        continue;
      }
      for (const nntp::ListedArticle& article : listing.articles) {
        if (!article.message_id.empty() && run_.state.Knows(article.message_id)) {
          ++known;
        } else {
          ++take;
        }
      }
    }
    std::string line = "server " + server_.name + ", group " + group->name + ": " +
                       std::to_string(info.count) + " articles (" + std::to_string(info.low) +
                       "-" + std::to_string(info.high) + ")";
    line += had ? ", mark " + std::to_string(mark) : ", new here";
    line += "; a fetch would take " + std::to_string(take);
    if (known > 0) line += " (" + std::to_string(known) + " in the spool already)";
    platform::ConsoleWriteLine(run_.host, line);
  }
  client_->Quit();
  return end_;
}

std::string ServerFetch::ClosingLine() const {
  std::string line = server_.name + ": " + std::to_string(tally_.articles) + " articles, " +
                     std::to_string(tally_.bytes) + " bytes fetched; " +
                     std::to_string(tally_.duplicates) + " duplicates, " +
                     std::to_string(tally_.expired) + " expired skipped";
  if (tally_.too_large > 0) line += ", " + std::to_string(tally_.too_large) + " too large";
  if (tally_.failed > 0) line += ", " + std::to_string(tally_.failed) + " failed";
  return line;
}
