// The network door against a peer made by the test on 127.0.0.1, with
// entries of its table changed to refuse a name, hold a connect, stall a
// read or a write.
#include "net/door.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

#include "net/net_calls.h"

namespace {

using namespace std::chrono_literals;

// Each test gets its own listening socket on the loopback address. Connect() opens a connection
// through the door and accepts its other end as peer, so the test can play the server by hand.
// Tests that stall an established connection swap entries of door.calls() only after Connect(),
// because the connection itself needs the real calls.
class DoorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The port is still zero here, so the kernel picks a free one; getsockname reads it back for
    // the tests.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    port = ntohs(address.sin_port);
  }
  void TearDown() override {
    // peer is -1 in tests that never accept a connection.
    if (peer >= 0) ::close(peer);
    ::close(listener);
  }

  std::unique_ptr<net::Connection> Connect() {
    net::ConnectResult made = door.Connect("127.0.0.1", port, {5s, 5s});
    EXPECT_TRUE(made.result.ok()) << made.result.reason;
    // Accepting after connecting works on one thread because the kernel completes the connection
    // from the listen queue. The other way round, accept4 would block forever.
    peer = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    EXPECT_GE(peer, 0);
    return std::move(made.connection);
  }

  net::Door door;
  int listener = -1;
  int peer = -1;
  std::uint16_t port = 0;
};

int NoName(const char*, const char*, const addrinfo*, addrinfo**) { return EAI_NONAME; }
// What a non-blocking connect reports while the connection is still being made.
int Pending(int, const sockaddr*, socklen_t) {
  errno = EINPROGRESS;
  return -1;
}
// Zero from poll means that the time ran out with no descriptor ready.
int NothingHappens(pollfd*, nfds_t, int) { return 0; }
ssize_t Full(int, const void*, size_t, int) {
  errno = EAGAIN;
  return -1;
}

TEST_F(DoorTest, ReadsAndWritesBothWays) {
  auto connection = Connect();
  ASSERT_TRUE(connection);
  ASSERT_EQ(::write(peer, "200 hello\r\n", 11), 11);
  char buffer[64];
  net::IoResult got = connection->Read(buffer);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(std::string(buffer, got.bytes), "200 hello\r\n");
  ASSERT_TRUE(connection->Write("QUIT\r\n").ok());
  EXPECT_EQ(::read(peer, buffer, sizeof buffer), 6);
  ::close(peer);
  // Keeps TearDown from closing the same descriptor number twice.
  peer = -1;
  EXPECT_EQ(connection->Read(buffer).status, net::IoStatus::kClosed);
  EXPECT_FALSE(connection->secure());
}

TEST_F(DoorTest, ConnectsOverIpv6) {
  int listener6 = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in6 address{};
  address.sin6_family = AF_INET6;
  address.sin6_addr = in6addr_loopback;
  socklen_t length = sizeof address;
  if (listener6 < 0 || ::bind(listener6, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      ::listen(listener6, 1) != 0) {
    if (listener6 >= 0) ::close(listener6);
    // A machine without IPv6 skips the test instead of failing it.
    GTEST_SKIP() << "no IPv6 loopback here";
  }
  ::getsockname(listener6, reinterpret_cast<sockaddr*>(&address), &length);
  net::ConnectResult made = door.Connect("::1", ntohs(address.sin6_port), {5s, 5s});
  EXPECT_TRUE(made.result.ok()) << made.result.reason;
  ::close(listener6);
}

TEST_F(DoorTest, UnknownNameIsNamedInTheReason) {
  door.calls().getaddrinfo = NoName;
  net::ConnectResult made = door.Connect("news.invalid", 119, {5s, 5s});
  EXPECT_EQ(made.result.status, net::IoStatus::kFailed);
  EXPECT_NE(made.result.reason.find("cannot resolve news.invalid"), std::string::npos);
  EXPECT_FALSE(made.connection);
}

TEST_F(DoorTest, ConnectThatNeverCompletesTimesOut) {
  door.calls().connect = Pending;
  door.calls().poll = NothingHappens;
  net::ConnectResult made = door.Connect("127.0.0.1", port, {2s, 5s});
  EXPECT_EQ(made.result.status, net::IoStatus::kTimeout);
  EXPECT_NE(made.result.reason.find("connect timeout"), std::string::npos) << made.result.reason;
}

TEST_F(DoorTest, StalledReadAndWriteTimeOut) {
  auto connection = Connect();
  ASSERT_TRUE(connection);
  door.calls().poll = NothingHappens;
  char buffer[16];
  net::IoResult read = connection->Read(buffer);
  EXPECT_EQ(read.status, net::IoStatus::kTimeout);
  EXPECT_NE(read.reason.find("within 5 s"), std::string::npos) << read.reason;
  // A real send would take these few bytes into the socket buffer at once. With EAGAIN the write
  // has to wait for room, which the replaced poll never reports.
  door.calls().send = Full;
  EXPECT_EQ(connection->Write("ARTICLE 1\r\n").status, net::IoStatus::kTimeout);
}

TEST_F(DoorTest, FailedStartTlsLeavesNoPlainConnection) {
  auto connection = Connect();
  ASSERT_TRUE(connection);
  // A peer that answers the handshake in plain text.
  std::thread plain([this] {
    char buffer[4096];
    // The answer waits for the first handshake bytes. The "!" is there because GCC still warns
    // about an unused result under a plain cast to void.
    if (::read(peer, buffer, sizeof buffer) > 0) (void)!::write(peer, "200 hello\r\n", 11);
  });
  // StartTls waits for the peer's answer, hence the second thread.
  net::IoResult upgraded = connection->StartTls({"localhost", ""});
  plain.join();
  EXPECT_EQ(upgraded.status, net::IoStatus::kTlsFailed);
  EXPECT_FALSE(connection->secure());
  char buffer[16];
  // The test's end is still open, so kClosed comes from the failed upgrade and not from a peer
  // that hung up.
  EXPECT_EQ(connection->Read(buffer).status, net::IoStatus::kClosed);
  EXPECT_EQ(connection->Write("AUTHINFO USER x\r\n").status, net::IoStatus::kClosed);
}

}  // namespace
