// DOS text files. Lines are written with CR LF; a line read ends at CR LF,
// LF or CR, so articles from a Linux spool read like DOS ones; reading stops
// at a Ctrl-Z. A line is read whole, whatever its length, into a string;
// only a list whose own format keeps its lines short (EXTRACT.LST) reads
// them as texts of 255 characters. Both sides go through a caller's buffer
// (the shared 513-byte buffer, say) or a default one of 128 bytes: the DOS
// program's memory budgets. On the host, where memory is no object but a
// system call per few hundred bytes is, reads go through 64 KiB and writes
// gather up to 64 KiB after the first block; no byte written changes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/short_string.h"
#include "platform/platform.h"

inline constexpr std::size_t kDefaultTextBuffer = 128;

/// The size of the host's read buffer, and the most a writer gathers.
inline constexpr std::size_t kHostTextBuffer = 64 * 1024;

class TextReader {
 public:
  explicit TextReader(platform::Host& host) : host_(&host) {}
  /// Reads through `buffer` of `size` bytes, which must outlive the reader,
  /// when it holds at least kHostTextBuffer; through a host buffer of the
  /// reader's own otherwise. Only the number of reads depends on it.
  TextReader(platform::Host& host, char* buffer, std::size_t size)
      : host_(&host), buffer_(buffer), capacity_(size) {}
  TextReader(const TextReader&) = delete;
  TextReader& operator=(const TextReader&) = delete;
  ~TextReader() { Close(); }

  /// Opens an existing file for reading; the open's failure otherwise.
  platform::Failure Open(std::string_view path);
  /// The same, with the file's time of last change from the open itself.
  platform::Failure Open(std::string_view path, platform::FileTime* changed);

  /// Right after Open: when the file ends with CR LF "." CR LF, the end of
  /// a news article in wire format (INN stores them so by default), reads
  /// it as the article it stands for: a line's doubled leading dot is read
  /// once, and the final "." line is not read. Any other file reads as it
  /// stands. A read that fails here is the reader's error.
  void ReadWireFormat();

  /// Back to the start of the open file, to read it again as just opened:
  /// from the buffer when it still holds the file from its first byte
  /// (a message of one read, say), else by a seek. The error of the seek.
  platform::Failure Rewind();

  /// The file's bytes as its first read gave them, when that read held the
  /// whole file (it ended short of the buffer); empty otherwise, or when
  /// no file is open. Valid until the next open, read or rewind.
  std::string_view WholeFileRead() const;

  /// Reads `bytes` as an open file that holds just them would read, with
  /// no file and no system call: a copy of what WholeFileRead gave, say.
  /// False, and nothing to read, when they would not fit the buffer in one
  /// read. Error() is kNoError; Open or Close ends it.
  bool ReadCopy(std::string_view bytes);

  /// True at the end of the file or at a Ctrl-Z.
  bool AtEnd();

  /// Reads the next line whole; false at the end or after a read error.
  /// Anything that copies or rewrites lines reads them so.
  bool ReadLine(std::string* line);
  /// The same, the line's first 255 characters kept and the rest skipped:
  /// only for a list whose own format keeps its lines that short.
  bool ReadLine(Text* line);

  /// The first read error met, kNoError if none.
  platform::DosError Error() const { return failure_.error; }
  /// The same as the failing call handed it back.
  const platform::Failure& FirstFailure() const { return failure_; }

  platform::FileHandle Handle() const { return file_; }
  platform::Failure Close();

 private:
  // The next byte without taking it; -1 at the end, a Ctrl-Z or an error.
  int Peek();
  bool Fill();
  void StartReading();
  void UseHostBuffer();
  template <typename Line>
  bool ReadLineInto(Line* line);
  platform::Host& host() const { return *host_; }

  platform::Host* host_;
  platform::FileHandle file_;
  char* buffer_ = nullptr;
  std::size_t capacity_ = 0;
  std::unique_ptr<char[]> host_buffer_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
  // A read gave less than it asked for: the file's end is in the buffer.
  bool at_file_end_ = false;
  // The buffer holds the file from its first byte, `first_filled_` bytes
  // of it as read (a Ctrl-Z met shortens filled_, not this).
  bool from_start_ = false;
  std::size_t first_filled_ = 0;
  int fills_ = 0;  // reads since the open or the rewind
  bool wire_ = false;
  std::int64_t remaining_ = -1;  // bytes left to read; -1: to the file's end
  platform::Failure failure_;
};

class TextWriter {
 public:
  explicit TextWriter(platform::Host& host) : host_(&host) {}
  /// The first block of each file goes out when `buffer` of `size` bytes is
  /// full (or at Flush or Close), as the DOS program wrote it; later ones
  /// gather up to kHostTextBuffer. `buffer` must outlive the writer.
  TextWriter(platform::Host& host, char* buffer, std::size_t size)
      : host_(&host), first_buffer_(buffer), first_capacity_(size), buffer_(buffer),
        capacity_(size) {}
  TextWriter(const TextWriter&) = delete;
  TextWriter& operator=(const TextWriter&) = delete;
  ~TextWriter() { Close(); }

  /// Creates the file, replacing an existing one.
  platform::Failure Create(std::string_view path);

  /// Creates a new file; kFileExists when one of that name is there
  /// (platform::CreateNewFile).
  platform::Failure CreateNew(std::string_view path);

  /// Opens an existing file at its end, first cutting it before the first
  /// Ctrl-Z among its last 128 bytes. A missing file is an error.
  platform::Failure Append(std::string_view path);

  /// Append on an existing file, else creates it; `*created` tells which.
  /// One look-up of the name.
  platform::Failure AppendOrCreate(std::string_view path, bool* created);

  /// Queues text; errors are kept and returned by Flush and Close.
  platform::DosError Write(std::string_view text);
  platform::DosError WriteLine(std::string_view text);
  platform::DosError Flush();

  /// The first error met so far.
  platform::DosError Error() const { return failure_.error; }
  /// The same as the platform call that met it handed it back: a failed
  /// close after a failed write still names the write.
  const platform::Failure& FirstFailure() const { return failure_; }

  platform::FileHandle Handle() const { return file_; }
  bool IsOpen() const { return file_.IsOpen(); }

  /// Flushes and closes; the first error of the file's life, if any.
  platform::DosError Close();
  /// Close, with the first failure of the file's life.
  platform::Failure Finish();

 private:
  platform::Failure Keep(platform::Failure failure);
  // Cuts the open file before a Ctrl-Z among its last 128 bytes and leaves
  // it positioned at its end; closes it on failure.
  platform::Failure CutEndOfFileMark();
  // Back to the first block's buffer, for a file just opened.
  void Restart();
  platform::Host& host() const { return *host_; }

  platform::Host* host_;
  platform::FileHandle file_;
  char own_buffer_[kDefaultTextBuffer];
  char* first_buffer_ = own_buffer_;
  std::size_t first_capacity_ = kDefaultTextBuffer;
  char* buffer_ = own_buffer_;
  std::size_t capacity_ = kDefaultTextBuffer;
  std::unique_ptr<char[]> host_buffer_;
  std::size_t used_ = 0;
  platform::Failure failure_;
};
