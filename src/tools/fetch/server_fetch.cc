#include "tools/fetch/server_fetch.h"

#include <algorithm>
#include <memory>
#include <thread>
#include <utility>

#include "platform/platform.h"
#include "tools/fetch/group_fetch.h"

namespace {

nntp::ServerAccess AccessOf(const ServerConfig& server, const std::string& password,
                            std::chrono::steady_clock::time_point deadline) {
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
  access.deadline = deadline;
  return access;
}

// A server that drops every connection is given up after this many new
// ones, rather than costing a pause for each of its articles.
constexpr int kMostReconnects = 10;

}  // namespace

ServerFetch::ServerFetch(FetchRun& run, const ServerConfig& server, std::string password)
    : run_(run), server_(server), password_(std::move(password)) {
  for (int number = 1; number <= std::max(server.connections, 1); ++number) {
    auto channel = std::make_unique<Channel>();
    channel->number = number;
    channel->client =
        std::make_unique<nntp::Client>(run.door, AccessOf(server, password_, run.deadline));
    channels_.push_back(std::move(channel));
  }
}

ServerFetch::~ServerFetch() = default;

bool ServerFetch::TimeUp() const { return std::chrono::steady_clock::now() >= run_.deadline; }

void ServerFetch::Fail(const std::string& group, const std::string& reason) {
  std::string where = "server " + server_.name;
  if (!group.empty()) where += ", group " + group;
  run_.log.LogLine(1, where + ": " + reason);
  if (end_ == ServerEnd::kDone) end_ = ServerEnd::kIncomplete;
}

nntp::Outcome ServerFetch::Connect(Channel& channel, bool again) {
  if (again) {
    {
      std::lock_guard lock(mutex_);
      if (++reconnects_ > kMostReconnects) {
        return nntp::Outcome{nntp::Status::kConnectFailed,
                             "connected again " + std::to_string(kMostReconnects) +
                                 " times in this run; the rest is fetched next run"};
      }
    }
    channel.client->Quit();
    std::this_thread::sleep_for(run_.retry_pause);
    channel.client =
        std::make_unique<nntp::Client>(run_.door, AccessOf(server_, password_, run_.deadline));
  }
  channel.opened = true;
  channel.selected.clear();
  nntp::Outcome outcome = channel.client->Connect();
  if (outcome.ok()) return outcome;
  if (outcome.status == nntp::Status::kAuthRefused && channel.number == 1) {
    std::lock_guard lock(mutex_);
    run_.log.LogLine(1, "server " + server_.name + ": the login was refused (" + outcome.reason +
                            "); nothing more is fetched and the state stays as it was");
    end_ = ServerEnd::kLoginRefused;
  }
  if (again) outcome.reason = "connecting again failed: " + outcome.reason;
  return outcome;
}

bool ServerFetch::SelectGroup(Channel& channel, const std::string& group, nntp::GroupInfo* info) {
  for (int attempt = 0;; ++attempt) {
    if (!channel.client->connected()) {
      nntp::Outcome connected = Connect(channel, true);
      if (!connected.ok()) {
        if (end_ != ServerEnd::kLoginRefused) Fail("", connected.reason);
        return false;
      }
    }
    *info = channel.client->SelectGroup(group);
    if (info->outcome.ok()) {
      channel.selected = group;
      return true;
    }
    if (info->outcome.status == nntp::Status::kNoSuchGroup) {
      Fail(group, "the server has no such group (411); its mark is kept");
      return false;
    }
    if (attempt > 0 || !ConnectionFailed(info->outcome.status)) {
      if (end_ != ServerEnd::kLoginRefused) Fail(group, info->outcome.reason);
      return false;
    }
  }
}

ServerFetch::Channel& ServerFetch::Lead() {
  for (auto& channel : channels_) {
    if (!channel->retired && channel->client->connected()) return *channel;
  }
  return *channels_.front();
}

std::vector<ServerFetch::Channel*> ServerFetch::Workers(Channel& lead, std::size_t articles) {
  std::vector<Channel*> workers{&lead};
  const std::size_t wanted = std::min(channels_.size(), SessionsFor(articles));
  for (auto& channel : channels_) {
    if (workers.size() >= wanted) break;
    if (channel.get() != &lead && !channel->retired) workers.push_back(channel.get());
  }
  return workers;
}

void ServerFetch::ReportRefusals() {
  if (refusals_.empty()) return;
  std::size_t accepted = 0;
  for (const auto& channel : channels_) accepted += channel->retired ? 0 : 1;
  run_.log.LogLine(2, "server " + server_.name + ": " + std::to_string(accepted) + " of " +
                          std::to_string(channels_.size()) +
                          " connections accepted (the server refused the others: " +
                          refusals_.front() + "); going on with " + std::to_string(accepted));
  refusals_.clear();
}

void ServerFetch::FetchGroup(const GroupConfig& group) {
  Channel& lead = Lead();
  nntp::GroupInfo info;
  if (!SelectGroup(lead, group.name, &info)) return;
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
  if (first > info.high) {
    // Nothing new: a new or renumbered group still keeps where it stands.
    if (!had || info.high < mark) {
      GroupFetch g(*this, group, info.high, info.high);
      g.CommitBatch();
    }
    return;
  }
  // The listing is taken a range at a time, and only the numbers to ask
  // for are kept: what it names by a Message-ID the history holds is not
  // asked for.
  std::vector<std::uint64_t> queue;
  std::uint64_t duplicates = 0;
  auto list = [&] {
    queue.clear();
    duplicates = 0;
    return lead.client->ListEach(first, info.high, [&](nntp::ListedArticle&& article) {
      if (!article.message_id.empty() && run_.state.Knows(article.message_id)) {
        ++duplicates;
      } else {
        queue.push_back(article.number);
      }
    });
  };
  nntp::Outcome listed = list();
  if (!listed.ok() && ConnectionFailed(listed.status) && SelectGroup(lead, group.name, &info)) {
    listed = list();
  }
  if (!listed.ok()) {
    if (end_ != ServerEnd::kLoginRefused) Fail(group.name, listed.reason);
    return;
  }
  tally_.duplicates += duplicates;
  GroupFetch g(*this, group, first - 1, info.high);
  std::vector<Channel*> workers = Workers(lead, queue.size());
  g.Run(std::move(queue), workers);
  ReportRefusals();
  if (run_.progress && g.taken() > 0) platform::ConsoleWrite(run_.host, "\r\n");
}

ServerEnd ServerFetch::Fetch(const std::vector<const GroupConfig*>& groups) {
  nntp::Outcome connected = Connect(*channels_.front(), false);
  if (!connected.ok()) {
    if (end_ != ServerEnd::kLoginRefused) Fail("", connected.reason);
    return end_;
  }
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
  for (auto& channel : channels_) channel->client->Quit();
  return end_;
}

ServerEnd ServerFetch::Check(const std::vector<const GroupConfig*>& groups) {
  // One session is enough to see what a fetch would take.
  Channel& channel = *channels_.front();
  nntp::Outcome connected = Connect(channel, false);
  if (!connected.ok()) {
    if (end_ != ServerEnd::kLoginRefused) Fail("", connected.reason);
    return end_;
  }
  nntp::Client& client = *channel.client;
  std::string how = client.secure() ? "inside TLS" : "without TLS";
  if (client.authenticated()) how += ", logged in as " + server_.user;
  if (channels_.size() > 1) {
    how += "; a fetch opens up to " + std::to_string(channels_.size()) + " connections";
  }
  platform::ConsoleWriteLine(run_.host, "server " + server_.name + ": connected to " +
                                            server_.host + ":" + std::to_string(server_.port) +
                                            " " + how);
  for (const GroupConfig* group : groups) {
    nntp::GroupInfo info;
    if (!SelectGroup(channel, group->name, &info)) continue;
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
      nntp::Outcome listed =
          client.ListEach(first, info.high, [&](nntp::ListedArticle&& article) {
            if (!article.message_id.empty() && run_.state.Knows(article.message_id)) {
              ++known;
            } else {
              ++take;
            }
          });
      if (!listed.ok()) {
        Fail(group->name, listed.reason);
        continue;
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
  client.Quit();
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
