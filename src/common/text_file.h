// DOS text files. Lines are written with CR LF; a line read ends at CR LF,
// LF or CR, so articles from a Linux spool read like DOS ones; reading stops
// at a Ctrl-Z. Lines are read as texts of at most 255 characters and the
// rest of a longer line is skipped. Both sides go through a caller's buffer
// (the shared 513-byte buffer, say) or a default one of 128 bytes.
#pragma once

#include <cstddef>
#include <string_view>

#include "common/short_string.h"
#include "platform/platform.h"

inline constexpr std::size_t kDefaultTextBuffer = 128;

class TextReader {
 public:
  TextReader() = default;
  /// Reads through `buffer` of `size` bytes, which must outlive the reader.
  TextReader(char* buffer, std::size_t size) : buffer_(buffer), capacity_(size) {}
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;
  ~TextReader() { Close(); }

  /// Opens an existing file for reading; the DOS error otherwise.
  platform::DosError Open(std::string_view path);

  /// True at the end of the file or at a Ctrl-Z.
  bool AtEnd();

  /// Reads the next line; false at the end or after a read error.
  bool ReadLine(Text* line);

  /// The first read error met, kNoError if none.
  platform::DosError Error() const { return error_; }

  platform::FileHandle Handle() const { return file_; }
  platform::DosError Close();

 private:
  // The next byte without taking it; -1 at the end, a Ctrl-Z or an error.
  int Peek();
  bool Fill();

  platform::FileHandle file_;
  char own_buffer_[kDefaultTextBuffer];
  char* buffer_ = own_buffer_;
  std::size_t capacity_ = kDefaultTextBuffer;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
  platform::DosError error_ = platform::kNoError;
};

class TextWriter {
 public:
  TextWriter() = default;
  TextWriter(char* buffer, std::size_t size) : buffer_(buffer), capacity_(size) {}
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  ~TextWriter() { Close(); }

  /// Creates the file, replacing an existing one.
  platform::DosError Create(std::string_view path);

  /// Opens an existing file at its end, first cutting it before the first
  /// Ctrl-Z among its last 128 bytes. A missing file is an error.
  platform::DosError Append(std::string_view path);

  /// Append on an existing file, else creates it; `*created` tells which.
  /// One look-up of the name.
  platform::DosError AppendOrCreate(std::string_view path, bool* created);

  /// Queues text; errors are kept and returned by Flush and Close.
  platform::DosError Write(std::string_view text);
  platform::DosError WriteLine(std::string_view text);
  platform::DosError Flush();

  /// The first error met so far.
  platform::DosError Error() const { return error_; }

  platform::FileHandle Handle() const { return file_; }
  bool IsOpen() const { return file_.IsOpen(); }

  /// Flushes and closes; the first error of the file's life, if any.
  platform::DosError Close();

 private:
  platform::DosError Keep(platform::DosError error);
  // Cuts the open file before a Ctrl-Z among its last 128 bytes and leaves
  // it positioned at its end; closes it on failure.
  platform::DosError CutEndOfFileMark();

  platform::FileHandle file_;
  char own_buffer_[kDefaultTextBuffer];
  char* buffer_ = own_buffer_;
  std::size_t capacity_ = kDefaultTextBuffer;
  std::size_t used_ = 0;
  platform::DosError error_ = platform::kNoError;
};
