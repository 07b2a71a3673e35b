// TLS with OpenSSL 3 over memory buffers: OpenSSL never touches the socket,
// so every record goes through the door's table and its time limits. The
// server is verified against the system's store or the given CA file, for
// the configured name (or IP address), with TLS 1.2 at least.
#include <arpa/inet.h>
#include <openssl/err.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <array>

#include "net/connection_state.h"

namespace net {
namespace {

IoResult Failure(IoStatus status, std::string reason) {
  IoResult result;
  result.status = status;
  result.reason = std::move(reason);
  return result;
}

// The queued OpenSSL errors as one text, the queue emptied.
std::string OpenSslErrors() {
  std::string text;
  while (unsigned long code = ERR_get_error()) {
    std::array<char, 256> line{};
    ERR_error_string_n(code, line.data(), line.size());
    if (!text.empty()) text += "; ";
    text += line.data();
  }
  return text.empty() ? "TLS error" : text;
}

bool IsIpAddress(const std::string& host) {
  unsigned char address[16];
  return inet_pton(AF_INET, host.c_str(), address) == 1 ||
         inet_pton(AF_INET6, host.c_str(), address) == 1;
}

// Sends what OpenSSL has queued for the network.
IoResult Flush(Connection::State& state) {
  std::array<char, 16384> chunk;
  for (;;) {
    int got = BIO_read(state.to_network, chunk.data(), static_cast<int>(chunk.size()));
    if (got <= 0) return IoResult{};
    IoResult put = state.RawWrite(chunk.data(), static_cast<std::size_t>(got));
    if (!put.ok()) return put;
  }
}

// Feeds OpenSSL what the network has.
IoResult Fill(Connection::State& state) {
  std::array<char, 16384> chunk;
  IoResult got = state.RawRead(chunk.data(), chunk.size());
  if (!got.ok()) return got;
  if (state.handshake_start.size() < 64)
    state.handshake_start.append(chunk.data(), std::min<std::size_t>(got.bytes, 64));
  BIO_write(state.from_network, chunk.data(), static_cast<int>(got.bytes));
  return got;
}

// What a failed handshake's first bytes say when they are a plain-text
// reply, as a server on a port without TLS sends at once.
std::string PlainTextHint(const std::string& start) {
  if (start.size() < 4 || start[0] < '1' || start[0] > '5') return "";
  std::string shown;
  for (char c : start) {
    if (c == '\r' || c == '\n') break;
    shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
  }
  return "; the server answered in plain text (\"" + shown + "\"): is this a port without TLS?";
}

// Runs one OpenSSL call to completion, moving records as it asks. A
// failure in the handshake is kTlsFailed; later, kFailed.
template <typename Call>
IoResult Drive(Connection::State& state, Call call, bool handshake) {
  for (;;) {
    ERR_clear_error();
    int done = call();
    int error = done > 0 ? SSL_ERROR_NONE : SSL_get_error(state.tls, done);
    IoResult flushed = Flush(state);
    if (!flushed.ok()) return flushed;
    if (error == SSL_ERROR_NONE) {
      IoResult result;
      result.bytes = static_cast<std::size_t>(done);
      return result;
    }
    if (error == SSL_ERROR_WANT_READ) {
      IoResult filled = Fill(state);
      if (!filled.ok()) {
        if (handshake && filled.status == IoStatus::kClosed)
          return Failure(IoStatus::kTlsFailed,
                         "TLS with " + state.peer + ": the server closed the connection");
        return filled;
      }
      continue;
    }
    if (error == SSL_ERROR_WANT_WRITE) continue;
    if (error == SSL_ERROR_ZERO_RETURN)
      return Failure(IoStatus::kClosed, state.peer + " closed the TLS session");
    std::string reason = "TLS with " + state.peer + ": ";
    long verify = SSL_get_verify_result(state.tls);
    if (handshake && verify != X509_V_OK) {
      reason += "certificate not trusted: ";
      reason += X509_verify_cert_error_string(verify);
    } else {
      reason += OpenSslErrors();
      if (handshake) reason += PlainTextHint(state.handshake_start);
    }
    return Failure(handshake ? IoStatus::kTlsFailed : IoStatus::kFailed, reason);
  }
}

}  // namespace

IoResult TlsHandshake(Connection::State& state, const TlsSettings& settings) {
  auto refuse = [&](const std::string& what) {
    return Failure(IoStatus::kTlsFailed, "TLS with " + state.peer + ": " + what);
  };
  state.tls_context = SSL_CTX_new(TLS_client_method());
  if (!state.tls_context) return refuse(OpenSslErrors());
  SSL_CTX_set_min_proto_version(state.tls_context, TLS1_2_VERSION);
  SSL_CTX_set_verify(state.tls_context, SSL_VERIFY_PEER, nullptr);
  if (settings.ca_file.empty()) {
    if (SSL_CTX_set_default_verify_paths(state.tls_context) != 1)
      return refuse("cannot load the system's certificate store: " + OpenSslErrors());
  } else if (SSL_CTX_load_verify_locations(state.tls_context, settings.ca_file.c_str(), nullptr) !=
             1) {
    return refuse("cannot load CA file " + settings.ca_file + ": " + OpenSslErrors());
  }
  state.tls = SSL_new(state.tls_context);
  if (!state.tls) return refuse(OpenSslErrors());
  if (settings.host.empty()) return refuse("no host name to check the certificate against");
  if (IsIpAddress(settings.host)) {
    if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(state.tls), settings.host.c_str()) != 1)
      return refuse("bad address " + settings.host);
  } else {
    SSL_set_hostflags(state.tls, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    if (SSL_set1_host(state.tls, settings.host.c_str()) != 1 ||
        SSL_set_tlsext_host_name(state.tls, settings.host.c_str()) != 1)
      return refuse("bad host name " + settings.host);
  }
  state.from_network = BIO_new(BIO_s_mem());
  state.to_network = BIO_new(BIO_s_mem());
  if (!state.from_network || !state.to_network) {
    BIO_free(state.from_network);
    BIO_free(state.to_network);
    state.from_network = state.to_network = nullptr;
    return refuse(OpenSslErrors());
  }
  // An empty buffer means "wait for more", not the end of the stream.
  BIO_set_mem_eof_return(state.from_network, -1);
  SSL_set_bio(state.tls, state.from_network, state.to_network);
  SSL_set_connect_state(state.tls);
  return Drive(
      state, [&] { return SSL_do_handshake(state.tls); }, true);
}

IoResult TlsRead(Connection::State& state, char* buffer, std::size_t size) {
  int limit = size > 0x40000000 ? 0x40000000 : static_cast<int>(size);
  return Drive(
      state, [&] { return SSL_read(state.tls, buffer, limit); }, false);
}

IoResult TlsWrite(Connection::State& state, const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    std::size_t piece = size - done > 0x40000000 ? 0x40000000 : size - done;
    IoResult put = Drive(
        state, [&] { return SSL_write(state.tls, data + done, static_cast<int>(piece)); }, false);
    if (!put.ok()) return put;
    done += put.bytes;
  }
  IoResult result;
  result.bytes = done;
  return result;
}

void TlsClose(Connection::State& state) {
  if (state.tls) {
    // close_notify is sent if the socket takes it at once; nobody waits
    // for the server's.
    if (SSL_is_init_finished(state.tls) && SSL_shutdown(state.tls) >= 0) {
      std::array<char, 1024> chunk;
      int got = BIO_read(state.to_network, chunk.data(), static_cast<int>(chunk.size()));
      if (got > 0 && state.fd >= 0)
        state.calls->send(state.fd, chunk.data(), static_cast<std::size_t>(got),
                          MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    SSL_free(state.tls);
    state.tls = nullptr;
  }
  if (state.tls_context) {
    SSL_CTX_free(state.tls_context);
    state.tls_context = nullptr;
  }
}

}  // namespace net
