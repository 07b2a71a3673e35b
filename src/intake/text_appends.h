// Small writers of DOS text files: a description line (4DOS DESCRIPT.ION,
// the contents lines of CONTENTS.$$$), a FILE_ID.DIZ wrapped at 45 columns,
// and the line-by-line append of one text file to another that copies FAQ
// bodies and assembles CONTENTS.LST.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/run_end.h"
#include "common/text_file.h"
#include "intake/mime_text.h"
#include "platform/platform.h"
#include "run/run_context.h"
#include "runlog/run_log.h"

/// Width of a FILE_ID.DIZ line.
inline constexpr std::size_t kDizWidth = 45;

/// Buffer size of each side of AppendTextFile, whatever BUFFERIO says: the
/// target's first block; later ones and the reads are host-sized.
inline constexpr std::size_t kAppendBufferSize = 513;

/// Opens `path` at its end in `*writer`, creating it when it does not exist
/// (`*created` tells which, when not null), with one look-up of the name.
/// An existing file that cannot be opened is never created anew: that
/// would empty it. The failure when neither worked.
platform::Failure OpenForAppend(TextWriter* writer, std::string_view path,
                                bool* created = nullptr);

/// Adds the line `name` + " " + `description` to `list_file`, creating the
/// file when missing. A write that fails is taken back: the file keeps no
/// part of the line. The failure when the line is not in the file; callers
/// that need no more than a try leave it unread.
platform::Failure AppendDescription(platform::Host& host, std::string_view list_file,
                                    std::string_view name, std::string_view description);

/// Cuts the open `file` back to `size` bytes, where it ended before a
/// failed append, so that no part line stays to run into the next one.
void TakeBackAppend(platform::Host& host, platform::FileHandle file, std::int64_t size);

/// The hidden name a file written whole goes under before it takes its
/// place: "." + its name + ".$$$" in the same directory, out of the way of
/// an archiver's "*.*".
std::string WholeFileTemporary(std::string_view path);

/// Writes `text` into a new `diz_file` (replacing one; written whole under
/// WholeFileTemporary first) as lines of at most
/// 45 characters, broken after the last blank or TAB at or before column 45
/// (a word longer than that is cut). A line ended by a break loses its
/// trailing blanks and TABs, the next line its leading ones. An empty text
/// gives one empty line. The failure when it could not be written; nothing
/// of it is then left.
platform::Failure WriteDizText(platform::Host& host, std::string_view diz_file,
                               std::string_view text);

/// Appends the lines of `source` to `target`, each whole whatever its
/// length, and gives `target` the time stamp of `source`. With
/// `skip_header` the lines up to and including the first empty line are
/// left out. When nothing is left to copy, `target` is not touched or
/// created. Gives the end of the run (CannotOpenSource) when `source` or
/// its time stamp cannot be read.
/// Complete when everything there was to copy is in `target` (also when
/// there was nothing); not when `target` could not be opened or a read or
/// write failed. Those failures are otherwise silent.
struct [[nodiscard]] TextAppend {
  bool Complete = false;
  RunEndOrNone End;
};
TextAppend AppendTextFile(RunContext& context, std::string_view source, std::string_view target,
                          bool skip_header);

/// The source side of AppendTextFile, for callers that open the target
/// themselves: the file read from `host` through a buffer of its own (513
/// bytes in the DOS program, a host read's size here), its time stamp, and
/// optionally its header block passed over.
class TextCopy {
 public:
  explicit TextCopy(platform::Host& host) : host_(host), own_(host) {}
  TextCopy(const TextCopy&) = delete;
  TextCopy& operator=(const TextCopy&) = delete;

  /// Opens `source` and reads its time stamp, then with `skip_header`
  /// reads past the first empty line, taking note of what its MIME lines
  /// say of the body. The failure when `source` or its time stamp cannot
  /// be read.
  platform::Failure Open(std::string_view source, bool skip_header);

  /// Open for `reader`, already open on the source with `stamp` its time
  /// of last change (the header reader's message): it is read again from
  /// its start, from what its buffer still holds where it can. The copy
  /// closes it.
  platform::Failure Continue(TextReader* reader, const platform::FileTime& stamp,
                             bool skip_header);

  /// Makes CopyTo write the body as its text in `charset` (the host's
  /// name): its transfer encoding undone and its charset converted, as the
  /// skipped header said (BodyDecoder). Each decoded line goes out whole.
  void DecodeInto(std::string_view charset) { decode_into_ = charset; }

  /// True when no line is left to copy.
  bool AtEnd() { return source_->AtEnd(); }

  /// True when a read of the source failed.
  bool Failed() const { return source_->Error() != platform::kNoError; }
  /// That read's failure.
  const platform::Failure& FirstFailure() const { return source_->FirstFailure(); }

  /// Appends the remaining lines to the open `target`, gives it the
  /// source's time stamp and closes both. No failure when every line was
  /// read and written; else the target's first failure, or the source's.
  platform::Failure CopyTo(TextWriter* target);

 private:
  bool CopyDecoded(TextWriter* target);
  void SkipHeader(bool skip_header);

  platform::Host& host_;
  TextReader own_;
  TextReader* source_ = &own_;
  platform::FileTime stamp_;
  BodyEncoding encoding_;
  std::string decode_into_;  // empty: the lines as they stand
};

/// Logs "Cannot open <source>: <the failure's reason>" at level 0 to the
/// context's log: the run ends (exit code 4).
[[nodiscard]] RunEnd CannotOpenSource(RunContext& context, std::string_view source,
                                      const platform::Failure& failure);
