// The run's one 513-byte read buffer. EXTRACT.LST is read through it when
// BUFFERIO is on; with BUFFERIO off a file is read through the reader's own
// default buffer. On the host the shared buffer is as large as a host read
// (513 bytes is the DOS program's budget), so that a read of a list costs
// one system call and no allocation. The message files have a reader of
// their own beside it, of the same size, made once a run: a FAQ stays open
// in it, with what was read of it, while EXTRACT.LST is read for its
// filing, so that its body is copied without a second open and read. The
// last copy of EXTRACT.LST read is kept here too, for the run.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/text_file.h"
#include "config/settings.h"

inline constexpr std::size_t kSharedReadBufferSize = 513;
inline constexpr std::size_t kSharedHostBufferSize =
    kSharedReadBufferSize > kHostTextBuffer ? kSharedReadBufferSize : kHostTextBuffer;

/// The shared buffer itself, of kSharedHostBufferSize. Its owner keeps it
/// for the whole run and hands it to every read that may use it.
///
/// Beside it, the message the header reader looked at last stays open with
/// what it read of it, so that filing it reads the body from there instead
/// of opening and reading the file again. It has a host buffer of its own:
/// EXTRACT.LST is read through the shared one in between.
class SharedReadBuffer {
 public:
  SharedReadBuffer() : bytes_(std::make_unique<char[]>(kSharedHostBufferSize)) {}
  SharedReadBuffer(const SharedReadBuffer&) = delete;
  SharedReadBuffer& operator=(const SharedReadBuffer&) = delete;

  char* Bytes() { return bytes_.get(); }

  /// The reader of message files on `host`, closed; its file is kept once
  /// KeepMessage names it.
  TextReader& MessageReader(platform::Host& host);
  /// The message reader's file is `path`, changed last at `changed`.
  void KeepMessage(std::string_view path, const platform::FileTime& changed);
  /// The message reader when it holds `path` open, with its time of last
  /// change in `*changed`; nullptr otherwise.
  TextReader* KeptMessage(std::string_view path, platform::FileTime* changed);
  /// Closes the message reader's file.
  void CloseMessage();

  /// EXTRACT.LST as it was last read whole, with its status taken before
  /// that read; `path` empty when there is none.
  struct ListCopy {
    std::string path;
    platform::FileStatus status;
    std::string bytes;
  };
  ListCopy& ExtractListCopy() { return list_copy_; }

 private:
  std::unique_ptr<char[]> bytes_;
  std::optional<TextReader> message_;
  std::string message_path_;  // empty: none kept
  platform::FileTime message_changed_;
  ListCopy list_copy_;
};

/// A TextReader on `host` that reads through `buffer` when the settings'
/// BUFFERIO is on, decided when it is made. Not to be nested: one open at a
/// time.
class SharedBufferReader {
 public:
  SharedBufferReader(platform::Host& host, const RunSettings& settings,
                     SharedReadBuffer& buffer);
  TextReader& operator*() { return *reader_; }
  TextReader* operator->() { return &*reader_; }

 private:
  std::optional<TextReader> reader_;
};
