// A reader's session with one NNTP server (RFC 3977; STARTTLS RFC 4642;
// AUTHINFO USER/PASS RFC 4643; NNTP over TLS RFC 8143): connect, secure,
// log in, select a group, list what is new, fetch articles by number. Each
// call returns a value with a status and a sentence for the log; no
// sentence ever holds the password, and the password is sent only inside
// TLS unless the settings allow it in the clear.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "net/door.h"

namespace nntp {

enum class TlsMode {
  kImplicit,  ///< TLS from the first byte (port 563)
  kStartTls,  ///< plain connect, then STARTTLS before anything else
  kNone,      ///< no TLS at all
};

/// A server's access settings, as the configuration gives them.
struct ServerAccess {
  std::string host;
  std::uint16_t port = 563;
  TlsMode tls = TlsMode::kImplicit;
  std::string ca_file;       ///< empty: the system's certificate store
  std::string user;          ///< empty: no AUTHINFO unless the server asks
  std::string password;      ///< read by the caller from the password file
  bool plain_login = false;  ///< AUTHINFO allowed without TLS
  int connect_timeout_seconds = 30;
  int timeout_seconds = 60;                      ///< without progress on a read or a write
  std::size_t max_article = 4u * 1024u * 1024u;  ///< bytes of the stored text
  /// The whole fetch's time limit: no wait of a connection goes past it.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

enum class Status {
  kOk,
  kBusy,              ///< 400 or 502 at the greeting: try another server
  kConnectFailed,     ///< resolve or connect failed
  kTlsFailed,         ///< handshake or certificate check failed; never plain text after
  kTimeout,           ///< no progress within the time limit
  kConnectionLost,    ///< the server closed the connection
  kProtocolError,     ///< a reply or block the RFC does not allow; connection closed
  kAuthRefused,       ///< 481: the user or password was refused
  kEncryptionNeeded,  ///< 483, or a login that would send the password in the clear
  kAuthNeeded,        ///< 480 with no user configured, or 480 again after logging in
  kNoSuchGroup,       ///< 411
  kGone,              ///< 423 or 430: expired or cancelled
  kTooLarge,          ///< larger than max_article; read to its end and dropped
  kUnexpected,        ///< another reply code (the reason quotes it)
};

/// A short name of a status for logs and tests ("connection lost").
const char* StatusName(Status status);

struct Outcome {
  Status status = Status::kOk;
  std::string reason;  ///< empty when ok
  bool ok() const { return status == Status::kOk; }
};

/// A 211 reply. An empty group is count 0, or high < low (RFC 3977 allows
/// high = low - 1, and also low and high both 0); empty() says so.
struct GroupInfo {
  Outcome outcome;
  std::uint64_t count = 0;
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  bool empty() const { return count == 0 || high < low || high == 0; }
};

/// One article a listing names. message_id is empty and bytes 0 where the
/// server did not say (LISTGROUP gives numbers only).
struct ListedArticle {
  std::uint64_t number = 0;
  std::string message_id;
  std::uint64_t bytes = 0;
};

struct Listing {
  Outcome outcome;
  std::vector<ListedArticle> articles;  ///< in ascending number order
};

/// Called for each article a listing names, in ascending number order.
using ListingSink = std::function<void(ListedArticle&& article)>;

/// One fetched article, or why it is not there.
struct Article {
  std::uint64_t number = 0;
  Outcome outcome;        ///< kOk, kGone, kTooLarge, kProtocolError, kConnectionLost, kTimeout
  std::string reply_id;   ///< the Message-ID of the 220 line (may be empty)
  std::string header_id;  ///< the Message-ID of its own header (may be empty)
  std::string text;       ///< header and body, LF line ends, dot-stuffing undone, no "." line
};

/// Called once for each article answered, in the order asked, and for the
/// one that was being read when the connection failed. Returning false
/// stops the fetch after the replies already asked for are read.
using ArticleSink = std::function<bool(Article&& article)>;

/// A failure of the connection or of its framing (kTimeout, kConnectionLost,
/// kTlsFailed, kBusy, kEncryptionNeeded, kAuthRefused, and kProtocolError
/// for a reply line or block that cannot be read) closes the connection:
/// connected() is false after it, and Connect may be called again on the
/// same client. A malformed 211 or listing line, and the other statuses,
/// leave the session usable.
class Client {
 public:
  /// Nothing is sent until Connect. `door` outlives the client.
  Client(net::Door& door, ServerAccess access);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  /// Connects and prepares a reader session: the greeting (200/201; 400
  /// and 502 are kBusy), CAPABILITIES (a 500 is taken as none), MODE
  /// READER when the server wants it (at most once, before any security
  /// command), STARTTLS when asked for, AUTHINFO USER/PASS when a user is
  /// set, CAPABILITIES again after each. A plain connection that gets no
  /// greeting in time says "no greeting within N s; is this a TLS port?".
  Outcome Connect();

  /// GROUP: kOk with the counts, kNoSuchGroup for 411; a 211 whose
  /// numbers do not parse is kProtocolError.
  GroupInfo SelectGroup(const std::string& group);

  /// What the selected group holds from `first` to `last`: OVER, else
  /// XOVER, else LISTGROUP. A range with nothing in it is an empty kOk.
  Listing ListNew(std::uint64_t first, std::uint64_t last);
  /// The same listing handed to `each` a range at a time, so that a large
  /// group's whole listing is never held. On a failure, `each` may have
  /// had the articles of the ranges before it.
  Outcome ListEach(std::uint64_t first, std::uint64_t last, const ListingSink& each);

  /// ARTICLE by number for each of `numbers`, a few in flight at once.
  /// The returned outcome is kOk when every number was answered; else the
  /// failure that ended the connection, and the numbers after the last
  /// one handed to `sink` were not fetched.
  Outcome FetchArticles(std::span<const std::uint64_t> numbers, const ArticleSink& sink);

  /// QUIT, then closes. Safe to call at any time.
  void Quit();

  bool connected() const;
  /// Whether the session runs inside TLS.
  bool secure() const;
  /// Whether the session is logged in.
  bool authenticated() const;
  /// The capability labels of the last CAPABILITIES (upper case).
  const std::vector<std::string>& capabilities() const;

  struct Session;

 private:
  std::unique_ptr<Session> session_;
};

}  // namespace nntp
