// Connecting by name with a time limit, and the plain socket's reads and
// writes, each waiting in poll so that a silent server costs the time
// limit and no more.
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <cerrno>
#include <cstring>

#include "net/connection_state.h"

namespace net {
namespace {

// strerror_r, since connections run on threads of their own; the GNU form
// gives the text, in the buffer or a constant string.
std::string ErrnoText(int error) {
  char buffer[256];
  return strerror_r(error, buffer, sizeof buffer);
}

int Milliseconds(std::chrono::milliseconds duration) {
  auto count = duration.count();
  if (count < 0) return 0;
  if (count > 0x7fffffff) return 0x7fffffff;
  return static_cast<int>(count);
}

// Waits for `events` on `fd`: 1 ready, 0 time out, -1 failure (errno).
int WaitFor(const NetCalls& calls, int fd, short events, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    pollfd entry{fd, events, 0};
    auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    int ready = calls.poll(&entry, 1, Milliseconds(left));
    if (ready > 0) return 1;
    if (ready == 0) return 0;
    if (errno != EINTR) return -1;
  }
}

IoResult Failure(IoStatus status, std::string reason) {
  IoResult result;
  result.status = status;
  result.reason = std::move(reason);
  return result;
}

// One address: a non-blocking connect finished by poll.
IoResult ConnectOne(const NetCalls& calls, const addrinfo& address,
                    std::chrono::milliseconds timeout, int& fd_out) {
  int fd = calls.socket(address.ai_family, address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                        address.ai_protocol);
  if (fd < 0) return Failure(IoStatus::kFailed, ErrnoText(errno));
  if (calls.connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
    if (errno != EINPROGRESS && errno != EINTR) {
      int error = errno;
      calls.close(fd);
      return Failure(IoStatus::kFailed, ErrnoText(error));
    }
    int ready = WaitFor(calls, fd, POLLOUT, timeout);
    int error = 0;
    socklen_t length = sizeof error;
    if (ready == 0) {
      calls.close(fd);
      return Failure(IoStatus::kTimeout, "no answer within the connect timeout");
    }
    if (ready < 0) {
      error = errno;
    } else if (calls.getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
      error = errno;
    }
    if (error != 0) {
      calls.close(fd);
      return Failure(IoStatus::kFailed, ErrnoText(error));
    }
  }
  // Commands go out as they are written: with Nagle's wait a command sent
  // while the last is unacknowledged waits for the server's delayed ACK.
  int on = 1;
  calls.setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  fd_out = fd;
  return IoResult{};
}

// What a wait may last before `deadline`, and whether that is less than
// `limit`.
std::chrono::milliseconds BoundedBy(std::chrono::milliseconds limit,
                                    std::chrono::steady_clock::time_point deadline,
                                    bool* by_deadline) {
  *by_deadline = false;
  if (deadline == std::chrono::steady_clock::time_point::max()) return limit;
  // Rounded up, so that a wait cut short by the deadline ends past it.
  auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline -
                                                           std::chrono::steady_clock::now());
  if (left >= limit) return limit;
  *by_deadline = true;
  return std::max(left, std::chrono::milliseconds(0));
}

}  // namespace

Connection::State::~State() {
  TlsClose(*this);
  if (fd >= 0) calls->close(fd);
}

std::chrono::milliseconds Connection::State::WaitLimit(bool* by_deadline) const {
  return BoundedBy(io_timeout, deadline, by_deadline);
}

IoResult Connection::State::RawRead(char* buffer, std::size_t size) {
  for (;;) {
    ssize_t got = calls->recv(fd, buffer, size, 0);
    if (got > 0) {
      IoResult result;
      result.bytes = static_cast<std::size_t>(got);
      return result;
    }
    if (got == 0) return Failure(IoStatus::kClosed, peer + " closed the connection");
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK)
      return Failure(IoStatus::kFailed, "read from " + peer + ": " + ErrnoText(errno));
    // While waiting, what arrives is acknowledged at once: a server that
    // holds back the rest of a reply until its last piece is acknowledged
    // (Nagle's rule) would otherwise wait out the delayed ACK, 40 ms,
    // whenever the pipeline runs dry. The host leaves this mode by itself.
    int on = 1;
    calls->setsockopt(fd, IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
    bool by_deadline = false;
    int ready = WaitFor(*calls, fd, POLLIN, WaitLimit(&by_deadline));
    if (ready == 0 && by_deadline)
      return Failure(IoStatus::kTimeout, "the time limit ran out waiting for " + peer);
    if (ready == 0)
      return Failure(IoStatus::kTimeout, "nothing from " + peer + " within " +
                                             std::to_string(io_timeout.count() / 1000) + " s");
    if (ready < 0) return Failure(IoStatus::kFailed, "wait for " + peer + ": " + ErrnoText(errno));
  }
}

IoResult Connection::State::RawWrite(const char* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    ssize_t put = calls->send(fd, data + done, size - done, MSG_NOSIGNAL);
    if (put > 0) {
      done += static_cast<std::size_t>(put);
      continue;
    }
    if (put < 0 && errno == EINTR) continue;
    if (put < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
      IoStatus status =
          (errno == EPIPE || errno == ECONNRESET) ? IoStatus::kClosed : IoStatus::kFailed;
      return Failure(status, "write to " + peer + ": " + ErrnoText(errno));
    }
    bool by_deadline = false;
    int ready = WaitFor(*calls, fd, POLLOUT, WaitLimit(&by_deadline));
    if (ready == 0 && by_deadline)
      return Failure(IoStatus::kTimeout, "the time limit ran out writing to " + peer);
    if (ready == 0)
      return Failure(IoStatus::kTimeout, peer + " took nothing within " +
                                             std::to_string(io_timeout.count() / 1000) + " s");
    if (ready < 0) return Failure(IoStatus::kFailed, "wait for " + peer + ": " + ErrnoText(errno));
  }
  IoResult result;
  result.bytes = done;
  return result;
}

Connection::Connection(std::unique_ptr<State> state) : state_(std::move(state)) {}
Connection::~Connection() = default;

IoResult Connection::Read(std::span<char> buffer) {
  if (!state_) return Failure(IoStatus::kClosed, "connection closed");
  if (state_->tls) return TlsRead(*state_, buffer.data(), buffer.size());
  return state_->RawRead(buffer.data(), buffer.size());
}

IoResult Connection::Write(std::string_view data) {
  if (!state_) return Failure(IoStatus::kClosed, "connection closed");
  if (state_->tls) return TlsWrite(*state_, data.data(), data.size());
  return state_->RawWrite(data.data(), data.size());
}

IoResult Connection::StartTls(const TlsSettings& tls) {
  if (!state_) return Failure(IoStatus::kClosed, "connection closed");
  if (state_->tls) return Failure(IoStatus::kTlsFailed, "TLS is already running");
  IoResult result = TlsHandshake(*state_, tls);
  // A failed upgrade leaves nothing to go on with in plain text.
  if (!result.ok()) state_.reset();
  return result;
}

bool Connection::secure() const { return state_ && state_->tls; }

void Connection::Close() { state_.reset(); }

Door::Door() : calls_(std::make_unique<NetCalls>(RealNetCalls())) {}
Door::~Door() = default;

ConnectResult Door::Connect(const std::string& host, std::uint16_t port,
                            const ConnectLimits& limits, const TlsSettings* tls) {
  ConnectResult out;
  const std::string peer =
      (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + std::to_string(port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* list = nullptr;
  const std::string service = std::to_string(port);
  int failed = calls_->getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
  if (failed != 0) {
    out.result = Failure(IoStatus::kFailed, "cannot resolve " + host + ": " + gai_strerror(failed));
    return out;
  }
  int fd = -1;
  IoResult last = Failure(IoStatus::kFailed, "no address for " + host);
  for (const addrinfo* address = list; address && fd < 0; address = address->ai_next) {
    bool by_deadline = false;
    std::chrono::milliseconds limit =
        BoundedBy(limits.connect_timeout, limits.deadline, &by_deadline);
    last = ConnectOne(*calls_, *address, limit, fd);
    if (fd < 0 && by_deadline && last.status == IoStatus::kTimeout) {
      last = Failure(IoStatus::kTimeout, "the time limit ran out");
      break;
    }
  }
  calls_->freeaddrinfo(list);
  if (fd < 0) {
    out.result = Failure(last.status, "connect to " + peer + ": " + last.reason);
    return out;
  }
  auto state = std::make_unique<Connection::State>();
  state->calls = calls_.get();
  state->fd = fd;
  state->io_timeout = limits.io_timeout;
  state->deadline = limits.deadline;
  state->peer = peer;
  if (tls) {
    IoResult handshake = TlsHandshake(*state, *tls);
    if (!handshake.ok()) {
      out.result = handshake;
      return out;
    }
  }
  out.connection = std::make_unique<Connection>(std::move(state));
  return out;
}

}  // namespace net
