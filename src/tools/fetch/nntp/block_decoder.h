// The strict decoder of a multi-line data block (RFC 3977 3.1.1): lines end
// with CR LF, a leading dot is undone, and the block ends at a line of one
// dot. A bare LF or a NUL is an error. It is fed bytes in pieces of any
// size and keeps at most `limit` bytes of decoded text: a longer block is
// read to its end and reported too large, without being held. No line is
// cut, whatever its length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace nntp {

class BlockDecoder {
 public:
  enum class State { kMore, kDone, kBareLf, kNul };

  explicit BlockDecoder(std::size_t limit) : limit_(limit) {}

  /// Takes bytes from the front of `data` until the block ends or they run
  /// out; returns how many it took. After kDone the rest of `data` belongs
  /// to whatever follows the block.
  std::size_t Feed(std::string_view data);

  State state() const { return state_; }
  /// The decoded text, LF line ends; emptied once it went over the limit.
  std::string& text() { return text_; }
  bool too_large() const { return too_large_; }
  /// Decoded bytes in all, kept or not.
  std::size_t size() const { return size_; }

 private:
  enum class At { kLineStart, kDot, kDotCr, kInLine, kCr };
  void Put(char byte);
  void Put(std::string_view bytes);

  std::size_t limit_;
  At at_ = At::kLineStart;
  State state_ = State::kMore;
  std::string text_;
  std::size_t size_ = 0;
  bool too_large_ = false;
};

}  // namespace nntp
