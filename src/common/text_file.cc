// DOS text files through a small buffer.
#include "common/text_file.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

namespace {
constexpr char kCtrlZ = 0x1A;
constexpr std::size_t kEofSearch = 128;

// The length of the text in `run` before the first CR, LF or end-of-file
// mark, whichever comes first; `size` when there is none.
std::size_t TextLength(const char* run, std::size_t size) {
  std::size_t length = size;
  for (char stop : {'\n', '\r', kCtrlZ}) {
    if (const void* at = std::memchr(run, stop, length)) {
      length = static_cast<std::size_t>(static_cast<const char*>(at) - run);
    }
  }
  return length;
}
}  // namespace

using platform::DosError;
using platform::Failure;
using platform::kNoError;

Failure TextReader::Open(std::string_view path) { return Open(path, nullptr); }

Failure TextReader::Open(std::string_view path, platform::FileTime* changed) {
  Close();
  UseHostBuffer();
  StartReading();
  if (changed != nullptr) {
    return platform::OpenFileAndTime(host(), path, platform::Access::kRead, &file_, changed);
  }
  return platform::OpenFile(host(), path, platform::Access::kRead, &file_);
}

void TextReader::UseHostBuffer() {
  if (capacity_ < kHostTextBuffer) {
    if (!host_buffer_) host_buffer_.reset(new char[kHostTextBuffer]);
    buffer_ = host_buffer_.get();
    capacity_ = kHostTextBuffer;
  }
}

std::string_view TextReader::WholeFileRead() const {
  if (!file_.IsOpen() || !from_start_ || !at_file_end_ || fills_ != 1) return {};
  return {buffer_, first_filled_};
}

bool TextReader::ReadCopy(std::string_view bytes) {
  Close();
  UseHostBuffer();
  StartReading();
  // A read that gives less than it asked for ends the file: so do the
  // bytes, read as that one read.
  if (bytes.size() >= capacity_) {
    ended_ = true;
    return false;
  }
  std::memcpy(buffer_, bytes.data(), bytes.size());
  filled_ = first_filled_ = bytes.size();
  at_file_end_ = from_start_ = true;
  fills_ = 1;
  remaining_ = 0;
  return true;
}

void TextReader::StartReading() {
  position_ = filled_ = 0;
  ended_ = false;
  at_file_end_ = false;
  from_start_ = false;
  first_filled_ = 0;
  fills_ = 0;
  wire_ = false;
  remaining_ = -1;
  failure_ = {};
}

Failure TextReader::Rewind() {
  if (!file_.IsOpen()) return {};
  if (from_start_ && first_filled_ > 0) {
    bool at_file_end = at_file_end_;
    std::size_t first_filled = first_filled_;
    StartReading();
    filled_ = first_filled_ = first_filled;
    from_start_ = true;
    fills_ = 1;
    at_file_end_ = at_file_end;
    // The end was met by the read before the rewind: reading again starts
    // and ends in the buffer.
    if (at_file_end) remaining_ = 0;
    return {};
  }
  StartReading();
  if (Failure error = platform::SeekFile(host(), file_, 0, platform::SeekFrom::kStart);
      error.failed()) {
    failure_ = error;
    ended_ = true;
    return error;
  }
  return {};
}

void TextReader::ReadWireFormat() {
  constexpr std::string_view kWireEnd = "\r\n.\r\n";
  if (!file_.IsOpen() || position_ != 0 || wire_) return;
  // The first read is the one the lines need anyway; when it holds the
  // whole file, the end is looked at there.
  if (filled_ == 0 && !ended_ && !Fill()) return;
  if (from_start_ && at_file_end_ && filled_ == first_filled_) {
    if (filled_ >= kWireEnd.size() &&
        std::string_view(buffer_ + filled_ - kWireEnd.size(), kWireEnd.size()) == kWireEnd) {
      wire_ = true;
      filled_ -= 3;  // the final "." and its line end
      remaining_ = 0;
    }
    return;
  }
  // A file larger than the buffer: its end is read apart, and the reading
  // goes on after what the buffer holds.
  std::int64_t size = 0;
  std::int64_t after = static_cast<std::int64_t>(filled_);
  char tail[kWireEnd.size()];
  std::size_t got = 0;
  Failure error = platform::SeekFile(host(), file_, 0, platform::SeekFrom::kEnd, &size);
  if (!error.failed() && size >= static_cast<std::int64_t>(kWireEnd.size())) {
    error = platform::SeekFile(host(), file_, size - static_cast<std::int64_t>(kWireEnd.size()),
                               platform::SeekFrom::kStart);
    if (!error.failed()) error = platform::ReadFile(host(), file_, tail, sizeof tail, &got);
  }
  if (!error.failed()) error = platform::SeekFile(host(), file_, after, platform::SeekFrom::kStart);
  if (error.failed()) {
    failure_ = std::move(error);
    ended_ = true;
    return;
  }
  if (got != sizeof tail || std::string_view(tail, got) != kWireEnd) return;
  wire_ = true;
  // The final "." and its line end are not read, even where the buffer
  // already holds them.
  std::int64_t end = size - 3;
  if (end >= after) {
    remaining_ = end - after;
  } else {
    filled_ -= static_cast<std::size_t>(after - end);
    remaining_ = 0;
  }
}

bool TextReader::Fill() {
  if (ended_ || !file_.IsOpen() || remaining_ == 0) return false;
  std::size_t want = capacity_;
  if (remaining_ > 0 && static_cast<std::uint64_t>(remaining_) < want) {
    want = static_cast<std::size_t>(remaining_);
  }
  std::size_t got = 0;
  Failure failure = platform::ReadFile(host(), file_, buffer_, want, &got);
  bool failed = failure.failed();
  if (failed) failure_ = std::move(failure);
  if (failed || got == 0) {
    ended_ = true;
    return false;
  }
  if (remaining_ > 0) remaining_ -= static_cast<std::int64_t>(got);
  // Less than asked for only at the end (platform::ReadFile). The read of
  // nothing that confirms it is still made: a reader's errors are met
  // where they always were.
  at_file_end_ = got < want;
  from_start_ = fills_++ == 0;
  if (from_start_) first_filled_ = got;
  position_ = 0;
  filled_ = got;
  return true;
}

int TextReader::Peek() {
  if (position_ >= filled_ && !Fill()) return -1;
  char c = buffer_[position_];
  if (c == kCtrlZ) {
    ended_ = true;
    filled_ = position_;
    return -1;
  }
  return static_cast<unsigned char>(c);
}

bool TextReader::AtEnd() { return Peek() < 0; }

template <typename Line>
bool TextReader::ReadLineInto(Line* line) {
  *line = "";
  if (Peek() < 0) return false;
  // A line that begins with a dot was written with one more in wire format.
  if (wire_ && Peek() == '.') {
    ++position_;
    if (Peek() != '.') *line += '.';  // not doubled after all: kept as it stands
  }
  // Whole runs of the buffer at a time: message bodies are copied through
  // here line by line, so no byte-by-byte calls and no heap.
  while (position_ < filled_ || Fill()) {
    const char* run = buffer_ + position_;
    std::size_t available = filled_ - position_;
    std::size_t length = TextLength(run, available);
    *line += std::string_view(run, length);
    position_ += length;
    if (length < available) break;
  }
  int c = Peek();
  if (c == '\r') {
    ++position_;
    if (Peek() == '\n') ++position_;
  } else if (c == '\n') {
    ++position_;
  }
  return true;
}

bool TextReader::ReadLine(Text* line) { return ReadLineInto(line); }
bool TextReader::ReadLine(std::string* line) { return ReadLineInto(line); }

Failure TextReader::Close() {
  if (!file_.IsOpen()) return {};
  return platform::CloseFile(host(), &file_);
}

Failure TextWriter::Keep(Failure failure) {
  if (failure.failed() && !failure_.failed()) failure_ = failure;
  return failure;
}

void TextWriter::Restart() {
  failure_ = {};
  used_ = 0;
  buffer_ = first_buffer_;
  capacity_ = first_capacity_;
}

Failure TextWriter::Create(std::string_view path) {
  Close();
  Restart();
  return Keep(platform::CreateFile(host(), path, &file_));
}

Failure TextWriter::CreateNew(std::string_view path) {
  Close();
  Restart();
  Failure error = platform::CreateNewFile(host(), path, &file_);
  // That the file is there is no failure of the writer's.
  if (error == platform::kFileExists) return error;
  return Keep(error);
}

Failure TextWriter::Append(std::string_view path) {
  Close();
  Restart();
  if (Failure failure = platform::OpenFile(host(), path, platform::Access::kReadWrite, &file_); failure.failed()) {
    return Keep(std::move(failure));
  }
  return CutEndOfFileMark();
}

Failure TextWriter::AppendOrCreate(std::string_view path, bool* created) {
  Close();
  Restart();
  if (Failure failure = platform::OpenOrCreateFile(host(), path, &file_, created); failure.failed()) {
    return Keep(std::move(failure));
  }
  if (*created) return {};
  return CutEndOfFileMark();
}

Failure TextWriter::CutEndOfFileMark() {
  std::int64_t size = 0;
  Failure error = platform::SeekFile(host(), file_, 0, platform::SeekFrom::kEnd, &size);
  std::int64_t start = size > std::int64_t(kEofSearch) ? size - std::int64_t(kEofSearch) : 0;
  char tail[kEofSearch];
  std::size_t got = 0;
  if (!error.failed()) error = platform::SeekFile(host(), file_, start, platform::SeekFrom::kStart);
  if (!error.failed()) error = platform::ReadFile(host(), file_, tail, sizeof tail, &got);
  // Reading the tail to its end leaves the file at its end already.
  bool at_end = !error.failed() && start + std::int64_t(got) == size;
  if (!error.failed()) {
    const void* mark = std::memchr(tail, kCtrlZ, got);
    if (mark != nullptr) {
      std::int64_t cut = start + (static_cast<const char*>(mark) - tail);
      error = platform::SeekFile(host(), file_, cut, platform::SeekFrom::kStart);
      if (!error.failed()) error = platform::TruncateFile(host(), file_);
    }
  }
  if (!error.failed() && !at_end) error = platform::SeekFile(host(), file_, 0, platform::SeekFrom::kEnd);
  if (error.failed()) {
    Keep(error);
    platform::CloseFile(host(), &file_);
    return error;
  }
  return {};
}

DosError TextWriter::Flush() {
  if (used_ == 0 || !file_.IsOpen()) return failure_.error;
  // Nothing goes out after a failed write: the file keeps a beginning of
  // what was written, never one with a block missing from its middle.
  if (failure_.failed()) {
    used_ = 0;
    return failure_.error;
  }
  Keep(platform::WriteFile(host(), file_, buffer_, used_));
  used_ = 0;
  if (capacity_ < kHostTextBuffer) {
    if (!host_buffer_) host_buffer_.reset(new char[kHostTextBuffer]);
    buffer_ = host_buffer_.get();
    capacity_ = kHostTextBuffer;
  }
  return failure_.error;
}

DosError TextWriter::Write(std::string_view text) {
  if (!file_.IsOpen()) {
    // No platform call fails here, so the failure is the writer's own.
    if (!failure_.failed()) failure_ = platform::Failure{platform::kInvalidHandle, 0, "write", {}};
    return platform::kInvalidHandle;
  }
  while (!text.empty()) {
    if (used_ == capacity_ && Flush() != kNoError) return failure_.error;
    std::size_t n = std::min(capacity_ - used_, text.size());
    std::memcpy(buffer_ + used_, text.data(), n);
    used_ += n;
    text.remove_prefix(n);
  }
  return failure_.error;
}

DosError TextWriter::WriteLine(std::string_view text) {
  Write(text);
  return Write("\r\n");
}

DosError TextWriter::Close() {
  if (!file_.IsOpen()) return failure_.error;
  Flush();
  Keep(platform::CloseFile(host(), &file_));
  return failure_.error;
}

platform::Failure TextWriter::Finish() {
  Close();
  return failure_;
}
