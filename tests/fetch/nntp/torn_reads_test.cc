// The door's reads torn into pieces of every size that matters: a
// dot-stuffed line and the end line split at every byte, lines of 100,000
// characters across the reader's buffer; and a connection that the door's
// table drops in the middle of an article.
#include <gtest/gtest.h>

#include <cerrno>

#include "fetch/nntp/client_fixture.h"
#include "tools/fetch/nntp/response_reader.h"

namespace {

TEST_F(NntpClientTest, TornReadsAtEveryBoundaryGiveTheSameArticles) {
  std::string expected;
  Start("{" + TornArticleGroups(&expected) + "}");
  door.calls().recv = TornRecv;
  const std::size_t buffer = nntp::ResponseReader::kBufferSize;
  for (std::size_t size :
       {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5}, std::size_t{511},
        std::size_t{512}, std::size_t{513}, buffer - 1, buffer, buffer + 1, 3 * buffer + 7}) {
    piece_size = size;
    ExpectTornArticles(door, Access(), expected);
  }
}

// Bytes the connection still gives before it fails as `drop_errno` says
// (0: the peer closes).
std::size_t bytes_left = 0;
int drop_errno = 0;

ssize_t DroppingRecv(int fd, void* buffer, size_t size, int flags) {
  if (bytes_left == 0) {
    if (drop_errno == 0) return 0;
    errno = drop_errno;
    return -1;
  }
  ssize_t got = ::recv(fd, buffer, std::min(size, bytes_left), flags);
  if (got > 0) bytes_left -= static_cast<std::size_t>(got);
  return got;
}

TEST_F(NntpClientTest, ConnectionDroppedByTheDoorMidArticle) {
  std::string expected;
  Start("{" + TornArticleGroups(&expected) + "}");
  for (int error : {0, ECONNRESET}) {
    nntp::Client client(door, Access());
    ASSERT_TRUE(client.Connect().ok());
    ASSERT_TRUE(client.SelectGroup("g").outcome.ok());
    bytes_left = 50000;  // within article 1's long line
    drop_errno = error;
    door.calls().recv = DroppingRecv;
    std::vector<std::uint64_t> numbers = {1, 2};
    std::vector<nntp::Article> got;
    nntp::Outcome outcome = client.FetchArticles(numbers, [&](nntp::Article&& article) {
      got.push_back(std::move(article));
      return true;
    });
    door.calls().recv = net::RealNetCalls().recv;
    EXPECT_EQ(outcome.status, nntp::Status::kConnectionLost) << error;
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].outcome.status, nntp::Status::kConnectionLost);
    EXPECT_TRUE(got[0].text.empty());
    EXPECT_FALSE(client.connected());
  }
}

}  // namespace
