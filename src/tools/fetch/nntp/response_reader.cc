/*
 * Turns a stream of raw bytes into status lines and block data over one string, where start_ marks
 * the first byte not yet handed out. Both readers first use what is buffered and call Refill only
 * when that runs out, so bytes behind one reply serve the next. A failed Refill ends the read, and
 * io_ keeps the cause.
 */
#include "tools/fetch/nntp/response_reader.h"

#include <string_view>

namespace nntp {

ResponseReader::ResponseReader(ByteSource source) : source_(std::move(source)) {}

void ResponseReader::Clear() {
  buffer_.clear();
  start_ = 0;
}

bool ResponseReader::Refill() {
  if (start_ > 0) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  std::size_t had = buffer_.size();
  buffer_.resize(had + kBufferSize);
  io_ = source_(std::span<char>(buffer_.data() + had, kBufferSize));
  buffer_.resize(had + (io_.ok() ? io_.bytes : 0));
  // Taking zero bytes for a closed connection ends the callers' loops, which would otherwise spin
  // on a source that gives nothing.
  if (io_.ok() && io_.bytes == 0) {
    io_.status = net::IoStatus::kClosed;
    io_.reason = "the connection gave no data";
  }
  return io_.ok();
}

ReadStatus ResponseReader::ReadStatusLine(std::string& line) {
  std::size_t scanned = start_;
  for (;;) {
    std::string_view rest(buffer_.data() + scanned, buffer_.size() - scanned);
    std::size_t found = rest.find_first_of(std::string_view("\n\0", 2));
    if (found != std::string_view::npos) {
      std::size_t at = scanned + found;
      if (at + 1 - start_ > kMaxStatusLine) return ReadStatus::kTooLong;
      if (buffer_[at] == '\0' || at == start_ || buffer_[at - 1] != '\r')
        return ReadStatus::kBadLine;
      line.assign(buffer_, start_, at - 1 - start_);
      start_ = at + 1;
      return ReadStatus::kOk;
    }
    std::size_t pending = buffer_.size() - start_;
    if (pending >= kMaxStatusLine) return ReadStatus::kTooLong;
    if (!Refill()) return ReadStatus::kIoFailed;
    // Refill has moved the pending bytes to the front and start_ to 0, so the search resumes just
    // past what it has already seen.
    scanned = start_ + pending;
  }
}

ReadStatus ResponseReader::ReadBlock(BlockDecoder& decoder) {
  for (;;) {
    std::string_view rest(buffer_.data() + start_, buffer_.size() - start_);
    start_ += decoder.Feed(rest);
    switch (decoder.state()) {
      case BlockDecoder::State::kDone:
        return ReadStatus::kOk;
      case BlockDecoder::State::kBareLf:
      case BlockDecoder::State::kNul:
        return ReadStatus::kBadBlock;
      case BlockDecoder::State::kMore:
        break;
    }
    // All taken: the buffer can start afresh.
    buffer_.clear();
    start_ = 0;
    if (!Refill()) return ReadStatus::kIoFailed;
  }
}

}  // namespace nntp
