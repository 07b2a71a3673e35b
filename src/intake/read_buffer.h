// The run's one 513-byte read buffer. The message files and EXTRACT.LST are
// read through it when BUFFERIO is on; only one of them is open at a time,
// so one buffer serves them all. With BUFFERIO off a file is read through
// the reader's own default buffer. On the host the shared buffer is as large
// as a host read (513 bytes is the DOS program's budget), so that reading a
// message costs one system call and no allocation.
#pragma once

#include <cstddef>
#include <optional>

#include "common/text_file.h"

inline constexpr std::size_t kSharedReadBufferSize = 513;
inline constexpr std::size_t kSharedHostBufferSize =
    kSharedReadBufferSize > kHostTextBuffer ? kSharedReadBufferSize : kHostTextBuffer;

/// The shared buffer itself, of kSharedHostBufferSize; it lives for the
/// whole run.
char* SharedReadBuffer();

/// A TextReader that reads through the shared buffer when BUFFERIO is on,
/// decided when it is made. Not to be nested: one open at a time.
class SharedBufferReader {
 public:
  SharedBufferReader();
  TextReader& operator*() { return *reader_; }
  TextReader* operator->() { return &*reader_; }

 private:
  std::optional<TextReader> reader_;
};
