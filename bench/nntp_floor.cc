// The floor of the fetch benchmark: the least a fetch has to do over the
// network. One plain connection, GROUP, then ARTICLE for every number from
// the group's low to its high mark, pipelined in a window, each reply read
// to its end and thrown away. No overview, no history, no spool, no sync.
//
//   nntp_floor HOST PORT GROUP
// Prints the replies and bytes it read.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "net/door.h"

namespace {

constexpr int kWindow = 64;

// Lines out of what the connection reads, in 64 KiB pieces.
class LineReader {
 public:
  explicit LineReader(net::Connection& connection) : connection_(connection) {}

  // The next line without its CR LF; false when the connection ended.
  bool Next(std::string_view* line) {
    for (;;) {
      std::size_t end = buffer_.find("\r\n", at_);
      if (end != std::string::npos) {
        *line = std::string_view(buffer_).substr(at_, end - at_);
        at_ = end + 2;
        return true;
      }
      buffer_.erase(0, at_);
      at_ = 0;
      char piece[65536];
      net::IoResult got = connection_.Read(piece);
      if (!got.ok()) return false;
      bytes_ += got.bytes;
      buffer_.append(piece, got.bytes);
    }
  }
  std::uint64_t bytes() const { return bytes_; }

 private:
  net::Connection& connection_;
  std::string buffer_;
  std::size_t at_ = 0;
  std::uint64_t bytes_ = 0;
};

[[noreturn]] void Fail(const std::string& why) {
  std::fprintf(stderr, "nntp_floor: %s\n", why.c_str());
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) Fail("usage: nntp_floor HOST PORT GROUP");
  net::Door door;
  net::ConnectResult connected =
      door.Connect(argv[1], static_cast<std::uint16_t>(std::atoi(argv[2])),
                   {std::chrono::seconds(10), std::chrono::seconds(60)});
  if (!connected.result.ok()) Fail(connected.result.reason);
  net::Connection& connection = *connected.connection;
  LineReader reader(connection);
  std::string_view line;
  if (!reader.Next(&line) || !line.starts_with("20")) Fail("no greeting");
  if (!connection.Write("GROUP " + std::string(argv[3]) + "\r\n").ok()) Fail("write failed");
  if (!reader.Next(&line) || !line.starts_with("211 ")) Fail("GROUP: " + std::string(line));
  long count = 0, low = 0, high = 0;
  if (std::sscanf(std::string(line).c_str(), "211 %ld %ld %ld", &count, &low, &high) != 3) {
    Fail("GROUP: " + std::string(line));
  }
  long next = low, replies = 0, outstanding = 0;
  while (next <= high || outstanding > 0) {
    // Half a window at a time, so that a write is never one command.
    if (outstanding <= kWindow / 2 && next <= high) {
      std::string commands;
      for (; next <= high && outstanding < kWindow; ++next, ++outstanding) {
        commands += "ARTICLE " + std::to_string(next) + "\r\n";
      }
      if (!connection.Write(commands).ok()) Fail("write failed");
    }
    if (!reader.Next(&line)) Fail("the connection ended");
    if (line.starts_with("220 ")) {
      while (reader.Next(&line) && line != ".") {
      }
    }
    --outstanding;
    ++replies;
  }
  connection.Write("QUIT\r\n");
  std::printf("%ld replies, %llu bytes\n", replies, static_cast<unsigned long long>(reader.bytes()));
  return 0;
}
