// The door's reads torn into pieces of every size that matters: a
// dot-stuffed line and the end line split at every byte, lines of 100,000
// characters across the reader's buffer.
#include <gtest/gtest.h>

#include "fetch/nntp/client_fixture.h"
#include "tools/fetch/nntp/response_reader.h"

namespace {

std::size_t piece_size = 0;

ssize_t TornRecv(int fd, void* buffer, size_t size, int flags) {
  return ::recv(fd, buffer, std::min(size, piece_size), flags);
}

std::string JsonLines(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\\n";
  return text;
}

TEST_F(NntpClientTest, TornReadsAtEveryBoundaryGiveTheSameArticles) {
  const std::string long_line(100000, 'L');
  const std::string stuffed_long = "." + std::string(99999, 'D');
  const std::vector<std::string> lines = {
      "Subject: torn",   "Message-ID: <torn@test>", "", ".", "..", ".x", long_line, ".",
      stuffed_long,      "", "last"};
  std::string expected;
  for (const std::string& line : lines) expected += line + "\n";
  Start(R"({"groups": {"g": {"articles": [{"number": 1, "text": ")" + JsonLines(lines) +
        R"("}, {"number": 2, "text": "Subject: short\n\n.\n"}]}}})");
  door.calls().recv = TornRecv;
  const std::size_t buffer = nntp::ResponseReader::kBufferSize;
  for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{5},
                           std::size_t{511}, std::size_t{512}, std::size_t{513}, buffer - 1,
                           buffer, buffer + 1, 3 * buffer + 7}) {
    piece_size = size;
    nntp::Client client(door, Access());
    ASSERT_TRUE(client.Connect().ok()) << size;
    ASSERT_TRUE(client.SelectGroup("g").outcome.ok()) << size;
    nntp::Outcome outcome;
    std::vector<nntp::Article> got = Fetch(client, {1, 2}, &outcome);
    ASSERT_TRUE(outcome.ok()) << size << ": " << outcome.reason;
    ASSERT_EQ(got.size(), 2u);
    EXPECT_TRUE(got[0].text == expected) << "pieces of " << size;
    EXPECT_EQ(got[1].text, "Subject: short\n\n.\n") << size;
    EXPECT_EQ(got[0].header_id, "<torn@test>");
    client.Quit();
  }
}

}  // namespace
