// The network door: a connection to a server by host name and port, with a
// time limit on the connect and on every read and write, and TLS (at once
// or as an upgrade of an open connection) that verifies the server. Above
// it no code sees a socket or OpenSSL; below it every system call goes
// through the door's table (net_calls.h), which a test may change.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace net {

struct NetCalls;

/// What a connect, a read or a write came to. `reason` is a sentence for
/// the log ("connect to news.example.org:563: Connection refused").
enum class IoStatus {
  kOk,
  kClosed,     ///< the peer closed the connection (a read gave 0 bytes)
  kTimeout,    ///< no progress within the time limit
  kFailed,     ///< resolving, connecting, reading or writing failed
  kTlsFailed,  ///< the TLS handshake or certificate check failed
};

struct IoResult {
  IoStatus status = IoStatus::kOk;
  std::size_t bytes = 0;  ///< bytes read or written
  std::string reason;
  bool ok() const { return status == IoStatus::kOk; }
};

/// How to check the server's certificate.
struct TlsSettings {
  /// The name the certificate must carry (a DNS name or an IP address);
  /// also sent as SNI when it is a name.
  std::string host;
  /// A PEM file of trusted CAs; empty means the system's store.
  std::string ca_file;
};

/// The time limits of a connection.
struct ConnectLimits {
  /// How long each of the host's addresses is given to answer.
  std::chrono::milliseconds connect_timeout;
  /// The time limit of every read and write, and of the handshake.
  std::chrono::milliseconds io_timeout;
  /// No wait of the connection, its connect included, goes past it (the
  /// caller's time limit for all its work): one that would ends in
  /// kTimeout, with a reason that says so.
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
};

/// One connection to a server. Closing it (or destroying it) closes the
/// socket; a TLS connection sends its close_notify first, without waiting.
class Connection {
 public:
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  /// Reads what is there, at most buffer.size() bytes, waiting up to the
  /// I/O time limit for the first byte. kOk with bytes > 0, or kClosed,
  /// kTimeout, kFailed (a TLS connection's failure is kFailed too).
  IoResult Read(std::span<char> buffer);

  /// Writes all of `data`; the time limit applies to each stall between
  /// pieces.
  IoResult Write(std::string_view data);

  /// Runs the TLS handshake on this open, plain connection (STARTTLS) and
  /// checks the certificate. On failure the connection is unusable: the
  /// caller closes it and never goes on in plain text.
  IoResult StartTls(const TlsSettings& tls);

  bool secure() const;
  void Close();

  struct State;
  explicit Connection(std::unique_ptr<State> state);

 private:
  std::unique_ptr<State> state_;
};

struct ConnectResult {
  IoResult result;
  std::unique_ptr<Connection> connection;  ///< set when result.ok()
};

/// The door: its table of system calls, and the connections made
/// through it. Several threads may connect through one door at once, each
/// then using its own connections only: the door keeps no state but its
/// table, which is changed only while no connection is in use.
class Door {
 public:
  Door();
  ~Door();
  Door(const Door&) = delete;
  Door& operator=(const Door&) = delete;

  /// Resolves `host` (IPv4 and IPv6; a literal address too) and connects
  /// to its addresses in order, within the time limits of `limits`. With
  /// `tls` set, runs the handshake at once (implicit TLS).
  ConnectResult Connect(const std::string& host, std::uint16_t port, const ConnectLimits& limits,
                        const TlsSettings* tls = nullptr);

  /// The table this door's connections call; a test may change entries,
  /// and connections already open use the changed ones.
  NetCalls& calls() { return *calls_; }

 private:
  std::unique_ptr<NetCalls> calls_;
};

}  // namespace net
