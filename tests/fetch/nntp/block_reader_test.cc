// The reply reader and the block decoder on bytes from memory, fed in
// pieces of every size.
#include <gtest/gtest.h>

#include <algorithm>

#include "tools/fetch/nntp/block_decoder.h"
#include "tools/fetch/nntp/response_reader.h"

namespace {

using namespace std::string_literals;
using nntp::BlockDecoder;
using nntp::ReadStatus;
using nntp::ResponseReader;

// A source that hands out `bytes` in pieces of `piece` bytes.
nntp::ByteSource Pieces(std::string bytes, std::size_t piece) {
  // The position lives behind a shared pointer because the lambda is not mutable, and so that
  // copies of the source go on from the same place instead of starting over.
  auto at = std::make_shared<std::size_t>(0);
  return [bytes = std::move(bytes), piece, at](std::span<char> buffer) {
    net::IoResult result;
    // Ten bytes in pieces of 4 come as 4, 4 and 2; the next call finds nothing left and reports
    // the connection closed.
    std::size_t n = std::min({piece, buffer.size(), bytes.size() - *at});
    if (n == 0) {
      result.status = net::IoStatus::kClosed;
      result.reason = "closed";
      return result;
    }
    std::copy_n(bytes.data() + *at, n, buffer.data());
    *at += n;
    result.bytes = n;
    return result;
  };
}

TEST(BlockDecoderTest, DecodesOrRefusesWhateverThePieces) {
  // `text` is compared only for kDone; in the other rows it is empty and unused.
  struct Case {
    std::string wire;
    BlockDecoder::State state;
    std::string text;
  };
  // Only CR LF ends a line and becomes \n; a CR elsewhere is content, so "cr\r\r\n" keeps its
  // first CR. One leading dot is removed, even in ".\rx", which begins like the end line but is
  // not one. Rows with \0 need the s suffix, since a plain literal would be cut at the NUL.
  const Case cases[] = {
      {".\r\n", BlockDecoder::State::kDone, ""},
      {"a\r\nb\r\n.\r\n", BlockDecoder::State::kDone, "a\nb\n"},
      {"..\r\n...x\r\n.y\r\n.\r\n", BlockDecoder::State::kDone, ".\n..x\ny\n"},
      {"lone\rCR\r\n\r\n.\r\n", BlockDecoder::State::kDone, "lone\rCR\n\n"},
      {"cr\r\r\n.\r\n", BlockDecoder::State::kDone, "cr\r\n"},
      {".\rx\r\n.\r\n", BlockDecoder::State::kDone, "\rx\n"},
      {"a\nb\r\n.\r\n", BlockDecoder::State::kBareLf, ""},
      {"a\r\n.\n", BlockDecoder::State::kBareLf, ""},
      {"a\r\n..\n.\r\n", BlockDecoder::State::kBareLf, ""},
      {"a\0b\r\n.\r\n"s, BlockDecoder::State::kNul, ""},
      {".\0\r\n.\r\n"s, BlockDecoder::State::kNul, ""},
      {"a\r\n", BlockDecoder::State::kMore, ""},
      {"a\r\n.", BlockDecoder::State::kMore, ""},
  };
  for (const Case& c : cases) {
    // Pieces of 1 put a break between every two bytes, also inside CR LF and after a leading dot;
    // the largest piece feeds the whole wire at once.
    for (std::size_t piece = 1; piece <= c.wire.size(); ++piece) {
      BlockDecoder decoder(1000);
      // Feeding stops as soon as the state leaves kMore, so a finished or refused block gets no
      // more bytes.
      for (std::size_t at = 0; at < c.wire.size() && decoder.state() == BlockDecoder::State::kMore;
           at += piece) {
        std::string_view chunk = std::string_view(c.wire).substr(at, piece);
        EXPECT_LE(decoder.Feed(chunk), chunk.size());
      }
      EXPECT_EQ(decoder.state(), c.state) << c.wire << " in pieces of " << piece;
      if (c.state == BlockDecoder::State::kDone) {
        EXPECT_EQ(decoder.text(), c.text) << c.wire;
      }
    }
  }
}

TEST(BlockDecoderTest, StopsAtTheEndLineAndLeavesTheRest) {
  BlockDecoder decoder(1000);
  std::string_view wire = "x\r\n.\r\n220 next\r\n";
  // The line "x" and the end line take 3 bytes each. The count tells the caller where the next
  // reply starts.
  EXPECT_EQ(decoder.Feed(wire), 6u);
  EXPECT_EQ(decoder.state(), BlockDecoder::State::kDone);
}

TEST(BlockDecoderTest, OverTheLimitKeepsNothingButCountsAll) {
  BlockDecoder decoder(10);
  std::string line(100, 'x');
  decoder.Feed(line + "\r\n");
  decoder.Feed(line + "\r\n.\r\n");
  EXPECT_EQ(decoder.state(), BlockDecoder::State::kDone);
  EXPECT_TRUE(decoder.too_large());
  EXPECT_TRUE(decoder.text().empty());
  // The size is that of the decoded text: 100 letters and one \n make 101 for each line, 202 for
  // both, while the wire carries 102 for each.
  EXPECT_EQ(decoder.size(), 202u);
  // The limit itself is allowed: "abc\n" is exactly 4 bytes.
  BlockDecoder exact(4);
  exact.Feed("abc\r\n.\r\n");
  EXPECT_FALSE(exact.too_large());
  EXPECT_EQ(exact.text(), "abc\n");
}

TEST(ResponseReaderTest, StatusLineOf512OctetsIsTheLongest) {
  for (std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{600}}) {
    std::string longest = "200 " + std::string(506, 'a');  // 510 + CR LF
    // The second line has one letter more, 513 octets with its CR LF, and is refused. A piece of
    // 600 can carry the end of one line together with the start of the next.
    ResponseReader reader(Pieces(longest + "\r\n" + longest + "b\r\n", piece));
    std::string line;
    EXPECT_EQ(reader.ReadStatusLine(line), ReadStatus::kOk) << piece;
    EXPECT_EQ(line, longest);
    EXPECT_EQ(reader.ReadStatusLine(line), ReadStatus::kTooLong) << piece;
    // Without its line end ever coming.
    ResponseReader endless(Pieces(std::string(100000, 'z'), piece));
    // The reader gives up at the limit; reading on until the source closes would give kIoFailed
    // instead.
    EXPECT_EQ(endless.ReadStatusLine(line), ReadStatus::kTooLong) << piece;
  }
}

TEST(ResponseReaderTest, BadStatusLinesAndTheEnd) {
  std::string line;
  // A bare LF is refused even when it is the whole line, and so is a NUL inside a line that ends
  // properly.
  for (const std::string& wire : {"200 bare\n"s, "200 n\0ul\r\n"s, "\n"s}) {
    ResponseReader reader(Pieces(wire, 3));
    EXPECT_EQ(reader.ReadStatusLine(line), ReadStatus::kBadLine) << wire;
  }
  ResponseReader cut(Pieces("200 no end", 4));
  EXPECT_EQ(cut.ReadStatusLine(line), ReadStatus::kIoFailed);
  // kIoFailed says only that the source gave out; the reason is kept in io().
  EXPECT_EQ(cut.io().status, net::IoStatus::kClosed);
}

TEST(ResponseReaderTest, PipelinedRepliesReadInOrder) {
  // A 423 has no block, so the next status line follows it directly; ReadBlock is called only
  // after a 220. In large pieces one read brings several replies, and the reader must keep what
  // lies beyond the current one.
  std::string wire = "220 1 <a@b>\r\nbody\r\n.\r\n423 none\r\n220 3 <c@d>\r\n..x\r\n.\r\n";
  for (std::size_t piece = 1; piece <= wire.size(); ++piece) {
    ResponseReader reader(Pieces(wire, piece));
    std::string line;
    ASSERT_EQ(reader.ReadStatusLine(line), ReadStatus::kOk);
    EXPECT_EQ(line, "220 1 <a@b>");
    BlockDecoder first(100);
    ASSERT_EQ(reader.ReadBlock(first), ReadStatus::kOk);
    EXPECT_EQ(first.text(), "body\n");
    ASSERT_EQ(reader.ReadStatusLine(line), ReadStatus::kOk);
    EXPECT_EQ(line, "423 none");
    ASSERT_EQ(reader.ReadStatusLine(line), ReadStatus::kOk);
    // Each block gets a fresh decoder, as the first one is already done.
    BlockDecoder third(100);
    ASSERT_EQ(reader.ReadBlock(third), ReadStatus::kOk);
    EXPECT_EQ(third.text(), ".x\n") << piece;
  }
}

}  // namespace
