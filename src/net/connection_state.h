// What one connection holds: its socket, its time limit, and once TLS runs
// the OpenSSL session, whose records pass through two memory buffers so
// that every byte on the wire goes through the door's table and its time
// limits. Private to the door.
#pragma once

#include <openssl/ssl.h>

#include <chrono>
#include <string>

#include "net/door.h"
#include "net/net_calls.h"

namespace net {

struct Connection::State {
  NetCalls* calls = nullptr;
  int fd = -1;
  std::chrono::milliseconds io_timeout{0};
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  std::string peer;  ///< "host:port" for reasons
  SSL_CTX* tls_context = nullptr;
  SSL* tls = nullptr;
  BIO* from_network = nullptr;  ///< owned by `tls`
  BIO* to_network = nullptr;    ///< owned by `tls`
  std::string handshake_start;  ///< the first bytes read in the handshake

  ~State();

  /// How long a wait may last: the I/O time limit, or less where the
  /// deadline comes first (`*by_deadline` then).
  std::chrono::milliseconds WaitLimit(bool* by_deadline) const;

  /// The plain socket's read and write, with the time limit.
  IoResult RawRead(char* buffer, std::size_t size);
  IoResult RawWrite(const char* data, std::size_t size);
};

/// The TLS side (tls.cc).
IoResult TlsHandshake(Connection::State& state, const TlsSettings& settings);
IoResult TlsRead(Connection::State& state, char* buffer, std::size_t size);
IoResult TlsWrite(Connection::State& state, const char* data, std::size_t size);
void TlsClose(Connection::State& state);

}  // namespace net
