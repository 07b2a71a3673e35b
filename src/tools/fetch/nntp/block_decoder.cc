#include "tools/fetch/nntp/block_decoder.h"

namespace nntp {

void BlockDecoder::Put(std::string_view bytes) {
  size_ += bytes.size();
  if (too_large_) return;
  if (size_ > limit_) {
    too_large_ = true;
    std::string().swap(text_);
    return;
  }
  text_.append(bytes);
}

void BlockDecoder::Put(char byte) { Put(std::string_view(&byte, 1)); }

std::size_t BlockDecoder::Feed(std::string_view data) {
  std::size_t i = 0;
  while (i < data.size() && state_ == State::kMore) {
    // The plain run of a line goes in at once: long lines cost no per-byte
    // state changes.
    if (at_ == At::kInLine) {
      std::size_t end = i;
      while (end < data.size() && data[end] != '\r' && data[end] != '\n' && data[end] != '\0')
        ++end;
      Put(data.substr(i, end - i));
      i = end;
      if (i == data.size()) break;
    }
    char byte = data[i++];
    if (byte == '\0') {
      state_ = State::kNul;
      break;
    }
    switch (at_) {
      case At::kLineStart:
      case At::kInLine:
        if (at_ == At::kLineStart && byte == '.') {
          at_ = At::kDot;
        } else if (byte == '\r') {
          at_ = At::kCr;
        } else if (byte == '\n') {
          state_ = State::kBareLf;
        } else {
          Put(byte);
          at_ = At::kInLine;
        }
        break;
      case At::kDot:
        if (byte == '\r') {
          at_ = At::kDotCr;
        } else if (byte == '\n') {
          state_ = State::kBareLf;
        } else {
          Put(byte);
          at_ = At::kInLine;
        }
        break;
      case At::kDotCr:
        if (byte == '\n') {
          state_ = State::kDone;
        } else {
          // A dot-stuffed line that begins with a lone CR.
          Put('\r');
          --i;
          at_ = At::kInLine;
        }
        break;
      case At::kCr:
        if (byte == '\n') {
          Put('\n');
          at_ = At::kLineStart;
        } else {
          // A lone CR is data; only CR LF ends a line.
          Put('\r');
          if (byte != '\r') {
            --i;
            at_ = At::kInLine;
          }
        }
        break;
    }
  }
  return i;
}

}  // namespace nntp
