// Fuzzes the NNTP reply reader and block decoder: the input is what a
// server sends, handed over in pieces of a size its first byte picks.
// Status lines are read, and after each the block that may follow. The
// same input read in one piece must give the same replies, and a decoded
// block encoded again must decode to itself.
#include <algorithm>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "tools/fetch/nntp/block_decoder.h"
#include "tools/fetch/nntp/response_reader.h"

namespace {

struct Step {
  nntp::ReadStatus status;
  std::string text;
  bool too_large = false;
};

nntp::ByteSource Pieces(std::string_view bytes, std::size_t piece) {
  auto at = std::make_shared<std::size_t>(0);
  return [bytes, piece, at](std::span<char> buffer) {
    net::IoResult result;
    std::size_t n = std::min({piece, buffer.size(), bytes.size() - *at});
    if (n == 0) {
      result.status = net::IoStatus::kClosed;
      return result;
    }
    std::copy_n(bytes.data() + *at, n, buffer.data());
    *at += n;
    result.bytes = n;
    return result;
  };
}

// Reply lines and blocks, alternately, until the reader stops.
std::vector<Step> ReadAll(std::string_view wire, std::size_t piece, std::size_t limit) {
  nntp::ResponseReader reader(Pieces(wire, piece));
  std::vector<Step> steps;
  for (;;) {
    Step line;
    line.status = reader.ReadStatusLine(line.text);
    steps.push_back(line);
    if (line.status != nntp::ReadStatus::kOk) break;
    FUZZ_CHECK(line.text.size() <= nntp::ResponseReader::kMaxStatusLine - 2);
    FUZZ_CHECK(line.text.find_first_of(std::string("\n\0", 2)) == std::string::npos);
    nntp::BlockDecoder decoder(limit);
    Step block;
    block.status = reader.ReadBlock(decoder);
    block.text = decoder.text();
    block.too_large = decoder.too_large();
    steps.push_back(block);
    if (block.status != nntp::ReadStatus::kOk) break;
    FUZZ_CHECK(block.too_large ? block.text.empty() && decoder.size() > limit
                               : block.text.size() == decoder.size() && decoder.size() <= limit);
  }
  return steps;
}

std::string Encode(const std::string& text) {
  std::string wire;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) FuzzFailure("decoded text without its line end");
    if (text[at] == '.') wire += '.';
    wire.append(text, at, end - at);
    wire += "\r\n";
    at = end + 1;
  }
  return wire + ".\r\n";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  std::size_t piece = data[0] % 64 + 1;
  std::size_t limit = static_cast<std::size_t>(data[1]) * 8;
  std::string_view wire = InputText(data + 2, size - 2);
  std::vector<Step> torn = ReadAll(wire, piece, limit);
  std::vector<Step> whole = ReadAll(wire, wire.size() + 1, limit);
  FUZZ_CHECK(torn.size() == whole.size());
  for (std::size_t i = 0; i < torn.size(); ++i) {
    FUZZ_CHECK(torn[i].status == whole[i].status);
    FUZZ_CHECK(torn[i].text == whole[i].text);
    FUZZ_CHECK(torn[i].too_large == whole[i].too_large);
    bool block = i % 2 == 1;
    if (block && torn[i].status == nntp::ReadStatus::kOk && !torn[i].too_large) {
      nntp::BlockDecoder again(limit);
      std::string encoded = Encode(torn[i].text);
      FUZZ_CHECK(again.Feed(encoded) == encoded.size());
      FUZZ_CHECK(again.state() == nntp::BlockDecoder::State::kDone);
      FUZZ_CHECK(again.text() == torn[i].text);
    }
  }
  return 0;
}
