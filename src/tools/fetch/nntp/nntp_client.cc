// The reader session's public steps: connect and prepare, select a group,
// list and fetch.
#include "tools/fetch/nntp/nntp_client.h"

#include <algorithm>
#include <cctype>
#include <deque>

#include "tools/fetch/nntp/session.h"

namespace nntp {
namespace {

constexpr std::size_t kPipelineWindow = 32;
// A listing is asked for in ranges of this many numbers, so that a large
// or reset group's listing is never one reply held in memory: a range's
// overview is a few hundred KB, and one more command per thousand
// articles costs next to nothing beside their ARTICLE commands.
constexpr std::uint64_t kListingRange = 1000;
// Far above what a range's overview takes (a few MB); a server that sends
// more is not believed.
constexpr std::size_t kMaxListing = 64u * 1024u * 1024u;

// Digits only, no sign, no overflow.
bool ParseNumber(std::string_view text, std::uint64_t& number) {
  if (text.empty() || text.size() > 19) return false;
  number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return true;
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    std::size_t end = at;
    while (end < line.size() && line[end] != ' ' && line[end] != '\t') ++end;
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

// A group name or other argument that would end the command line early
// or split it.
bool IsSafeArgument(const std::string& text) {
  if (text.empty()) return false;
  return std::none_of(text.begin(), text.end(), [](char c) {
    return c == '\r' || c == '\n' || c == '\0' || c == ' ' || c == '\t';
  });
}

}  // namespace

Client::Client(net::Door& door, ServerAccess access)
    : session_(std::make_unique<Session>(door, std::move(access))) {}

Client::~Client() = default;

bool Client::connected() const { return session_->connection != nullptr; }
bool Client::secure() const { return connected() && session_->connection->secure(); }
bool Client::authenticated() const { return session_->authenticated; }
const std::vector<std::string>& Client::capabilities() const { return session_->capabilities; }

Outcome Client::Connect() {
  Session& s = *session_;
  s.connection.reset();
  s.reader.Clear();
  s.capabilities.clear();
  s.capabilities_known = s.mode_reader_sent = s.authenticated = false;
  s.group.clear();
  const ServerAccess& a = s.access;
  net::TlsSettings tls{a.host, a.ca_file};
  net::ConnectLimits limits{std::chrono::seconds(a.connect_timeout_seconds),
                            std::chrono::seconds(a.timeout_seconds), a.deadline};
  net::ConnectResult made =
      s.door.Connect(a.host, a.port, limits, a.tls == TlsMode::kImplicit ? &tls : nullptr);
  if (!made.result.ok())
    return Outcome{made.result.status == net::IoStatus::kTlsFailed ? Status::kTlsFailed
                                                                   : Status::kConnectFailed,
                   made.result.reason};
  s.connection = std::move(made.connection);

  Reply greeting;
  Outcome greeted = s.Receive(greeting);
  if (greeted.status == Status::kTimeout && a.tls != TlsMode::kImplicit)
    return Outcome{Status::kTimeout, "no greeting within " + std::to_string(a.timeout_seconds) +
                                         " s; is this a TLS port?"};
  if (!greeted.ok()) return greeted;
  if (greeting.code == 400 || greeting.code == 502)
    return s.Broken(Status::kBusy, "the server is busy or refuses: " + Quoted(greeting.line));
  if (greeting.code != 200 && greeting.code != 201)
    return s.Broken(Status::kProtocolError, "not an NNTP greeting: " + Quoted(greeting.line));

  Outcome step = s.ReadCapabilities();
  if (step.ok()) step = s.ModeReader();
  if (step.ok() && a.tls == TlsMode::kStartTls) step = s.StartTls();
  if (step.ok() && !a.user.empty()) step = s.LogIn();
  return step;
}

// A command whose 480 is answered by logging in once more.
static Outcome CommandLoggedIn(Client::Session& s, const std::string& line, Reply& reply) {
  Outcome asked = s.Command(line, reply);
  if (!asked.ok() || reply.code != 480) return asked;
  Outcome logged = s.LogInAgain();
  if (!logged.ok()) return logged;
  asked = s.Command(line, reply);
  if (asked.ok() && reply.code == 480)
    return Outcome{Status::kAuthNeeded,
                   "still asked to log in after logging in: " + Quoted(reply.line)};
  return asked;
}

GroupInfo Client::SelectGroup(const std::string& group) {
  Session& s = *session_;
  GroupInfo info;
  if (!IsSafeArgument(group)) {
    info.outcome = Outcome{Status::kNoSuchGroup, "not a group name: \"" + group + "\""};
    return info;
  }
  Reply reply;
  info.outcome = CommandLoggedIn(s, "GROUP " + group, reply);
  if (!info.outcome.ok()) return info;
  if (reply.code == 411) {
    s.group.clear();
    info.outcome = Outcome{Status::kNoSuchGroup, "no such group: " + Quoted(reply.line)};
    return info;
  }
  if (reply.code != 211) {
    info.outcome =
        Outcome{Status::kUnexpected, "GROUP " + group + " answered " + Quoted(reply.line)};
    return info;
  }
  std::vector<std::string_view> words = Words(reply.line);
  if (words.size() < 4 || !ParseNumber(words[1], info.count) || !ParseNumber(words[2], info.low) ||
      !ParseNumber(words[3], info.high)) {
    info.outcome = Outcome{Status::kProtocolError, "a malformed 211 reply: " + Quoted(reply.line)};
    return info;
  }
  s.group = group;
  return info;
}

// One overview line: its number, Message-ID (field 5) and :bytes (field 7).
static bool ParseOverviewLine(std::string_view line, ListedArticle& article) {
  std::vector<std::string_view> fields;
  std::size_t at = 0;
  for (;;) {
    std::size_t tab = line.find('\t', at);
    fields.push_back(line.substr(at, tab == std::string_view::npos ? line.npos : tab - at));
    if (tab == std::string_view::npos) break;
    at = tab + 1;
  }
  if (!ParseNumber(fields[0], article.number)) return false;
  if (fields.size() > 4) article.message_id = std::string(fields[4]);
  if (fields.size() > 6 && !ParseNumber(fields[6], article.bytes)) article.bytes = 0;
  return true;
}

struct ListedNumbers {
  std::uint64_t first, last;  // the range asked for
  std::uint64_t whole_last;   // the end of the whole listing
};

// One range by OVER, XOVER or LISTGROUP, whichever the server has. An old
// LISTGROUP that takes no range lists the whole group: then everything up
// to `whole_last` is taken from it at once, and `*listed_to` says so.
static Outcome ListRange(Client::Session& s, ListedNumbers numbers,
                         std::vector<ListedArticle>& out, std::uint64_t* listed_to) {
  const std::uint64_t first = numbers.first, whole_last = numbers.whole_last;
  std::uint64_t last = numbers.last;
  const std::string range = std::to_string(first) + "-" + std::to_string(last);
  *listed_to = last;
  if (s.capabilities_known && !s.HasCapability("OVER")) s.over_unsupported = true;
  Reply reply;
  int form = s.over_unsupported ? (s.xover_unsupported ? 2 : 1) : 0;
  for (;; ++form) {
    std::string command = form == 0   ? "OVER " + range
                          : form == 1 ? "XOVER " + range
                          : form == 2 ? "LISTGROUP " + s.group + " " + range
                                      : "LISTGROUP " + s.group;
    Outcome asked = CommandLoggedIn(s, command, reply);
    if (!asked.ok()) return asked;
    if (form < 3 && (reply.code == 500 || reply.code == 501)) {
      if (form == 0) s.over_unsupported = true;
      if (form == 1) s.xover_unsupported = true;
      if (form == 2 && reply.code == 500) break;
      continue;
    }
    break;
  }
  const bool listgroup = form >= 2;
  if (form == 3) *listed_to = last = whole_last;
  if (reply.code == 423 || reply.code == 420) return Outcome{};  // nothing in the range
  if (reply.code != (listgroup ? 211 : 224))
    return Outcome{reply.code == 411 ? Status::kNoSuchGroup : Status::kUnexpected,
                   "listing " + range + " answered " + Quoted(reply.line)};
  BlockDecoder block(kMaxListing);
  Outcome read = s.ReceiveBlock(block, "the listing of " + range);
  if (!read.ok()) return read;
  if (block.too_large())
    return Outcome{Status::kProtocolError, "the listing of " + range + " is over 64 MiB"};
  std::string_view text = block.text();
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (line.empty()) continue;
    ListedArticle article;
    bool parsed = listgroup ? ParseNumber(line, article.number) : ParseOverviewLine(line, article);
    if (!parsed)
      return Outcome{Status::kProtocolError,
                     "a listing line without a number: " + Quoted(std::string(line))};
    if (article.number >= first && article.number <= last) out.push_back(std::move(article));
  }
  return Outcome{};
}

Outcome Client::ListEach(std::uint64_t first, std::uint64_t last, const ListingSink& each) {
  Session& s = *session_;
  if (s.group.empty()) return Outcome{Status::kUnexpected, "no group selected"};
  std::vector<ListedArticle> range;
  for (std::uint64_t from = std::max<std::uint64_t>(first, 1); from <= last;) {
    std::uint64_t to = last - from < kListingRange ? last : from + kListingRange - 1;
    Outcome listed = ListRange(s, {from, to, last}, range, &to);
    if (!listed.ok()) return listed;
    // The ranges are in ascending order and never overlap, so each is put
    // in order on its own; a server may list a number twice.
    std::sort(range.begin(), range.end(),
              [](const ListedArticle& a, const ListedArticle& b) { return a.number < b.number; });
    range.erase(std::unique(range.begin(), range.end(),
                            [](const ListedArticle& a, const ListedArticle& b) {
                              return a.number == b.number;
                            }),
                range.end());
    for (ListedArticle& article : range) each(std::move(article));
    range.clear();
    if (to == last) break;
    from = to + 1;
  }
  return Outcome{};
}

Listing Client::ListNew(std::uint64_t first, std::uint64_t last) {
  Listing listing;
  listing.outcome = ListEach(first, last, [&](ListedArticle&& article) {
    listing.articles.push_back(std::move(article));
  });
  return listing;
}

// One ARTICLE reply and its block, as the sink gets it. `outcome` is set
// when the connection is no longer usable.
static Article ReadArticle(Client::Session& s, std::uint64_t number, Outcome& broken,
                           bool& asked_to_log_in) {
  Article article;
  article.number = number;
  Reply reply;
  Outcome got = s.Receive(reply);
  if (!got.ok()) {
    article.outcome = got;
    broken = got;
    return article;
  }
  const std::string what = "article " + std::to_string(number);
  switch (reply.code) {
    case 220:
      break;
    case 423:
    case 430:
      article.outcome = Outcome{Status::kGone, what + ": " + Quoted(reply.line)};
      return article;
    case 480:
      asked_to_log_in = true;
      article.outcome = Outcome{Status::kAuthNeeded, what + ": " + Quoted(reply.line)};
      return article;
    default:
      article.outcome = Outcome{Status::kUnexpected, what + ": " + Quoted(reply.line)};
      return article;
  }
  std::vector<std::string_view> words = Words(reply.line);
  if (words.size() >= 3) article.reply_id = std::string(words[2]);
  BlockDecoder block(s.access.max_article);
  Outcome read = s.ReceiveBlock(block, what);
  if (!read.ok()) {
    article.outcome = read;
    broken = read;
    return article;
  }
  if (block.too_large()) {
    article.outcome = Outcome{Status::kTooLarge, what + ": " + std::to_string(block.size()) +
                                                     " bytes, over the limit of " +
                                                     std::to_string(s.access.max_article)};
    return article;
  }
  article.text = std::move(block.text());
  article.header_id = HeaderMessageId(article.text);
  return article;
}

Outcome Client::FetchArticles(std::span<const std::uint64_t> numbers, const ArticleSink& sink) {
  Session& s = *session_;
  std::deque<std::uint64_t> to_ask(numbers.begin(), numbers.end());
  bool logged_in_again = false;
  bool stopped = false;
  // A write that met a closed connection: nothing more is asked, and the
  // replies to what was asked before are read as far as they go, so that
  // the drop is laid to the article whose reply it cut.
  Outcome write_failed;
  while (!to_ask.empty() && !stopped && write_failed.ok()) {
    std::deque<std::uint64_t> in_flight;
    std::deque<std::uint64_t> retry;
    bool asked_to_log_in = false;
    while ((!to_ask.empty() && !stopped && !asked_to_log_in && write_failed.ok()) ||
           !in_flight.empty()) {
      // Commands go out in runs, one write each, once half the window is
      // answered.
      if (!to_ask.empty() && !stopped && !asked_to_log_in && write_failed.ok() &&
          in_flight.size() <= kPipelineWindow / 2) {
        std::string commands;
        std::size_t asked = 0;
        for (; asked < to_ask.size() && in_flight.size() + asked < kPipelineWindow; ++asked) {
          commands += "ARTICLE " + std::to_string(to_ask[asked]) + "\r\n";
        }
        write_failed = s.SendPipelined(commands);
        if (write_failed.ok()) {
          in_flight.insert(in_flight.end(), to_ask.begin(),
                           to_ask.begin() + static_cast<std::ptrdiff_t>(asked));
          to_ask.erase(to_ask.begin(), to_ask.begin() + static_cast<std::ptrdiff_t>(asked));
        }
        if (in_flight.empty()) break;
      }
      std::uint64_t number = in_flight.front();
      in_flight.pop_front();
      Outcome broken;
      bool wants_login = false;
      Article article = ReadArticle(s, number, broken, wants_login);
      if (wants_login && !logged_in_again) {
        // Asked again once logged in, with what was asked after it.
        asked_to_log_in = true;
        retry.push_back(number);
        continue;
      }
      if (!stopped && !sink(std::move(article))) stopped = true;
      if (!broken.ok()) return broken;
    }
    if (!write_failed.ok()) break;
    if (asked_to_log_in) {
      logged_in_again = true;
      Outcome logged = s.LogInAgain();
      if (!logged.ok()) return logged;
      to_ask.insert(to_ask.begin(), retry.begin(), retry.end());
    }
  }
  if (!write_failed.ok()) return s.Broken(write_failed.status, write_failed.reason);
  return Outcome{};
}

void Client::Quit() {
  Session& s = *session_;
  if (s.connection) {
    Reply reply;
    if (s.Send("QUIT").ok()) s.Receive(reply);
  }
  s.connection.reset();
  s.reader.Clear();
  s.authenticated = false;
}

}  // namespace nntp
