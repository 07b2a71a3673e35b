// Description lines, FILE_ID.DIZ and text-file appends.
#include "intake/text_appends.h"

#include <string>
#include <vector>

#include "common/exit_codes.h"
#include "common/paths.h"
#include "common/text.h"
#include "runlog/host_failure.h"
#include "runlog/run_log.h"

using platform::DosError;
using platform::kNoError;

namespace {

std::string_view TrimBlanksAndTabsAtEnd(std::string_view text) {
  while (!text.empty() && IsBlankOrTab(text.back())) text.remove_suffix(1);
  return text;
}

// Takes the next FILE_ID.DIZ line off `*rest`.
std::string_view TakeDizLine(std::string_view* rest) {
  if (rest->size() <= kDizWidth) {
    std::string_view line = *rest;
    *rest = {};
    return line;
  }
  std::size_t length = kDizWidth;
  for (std::size_t k = kDizWidth; k >= 1; --k) {
    if (IsBlankOrTab((*rest)[k - 1])) {
      length = k;
      break;
    }
  }
  std::string_view line = rest->substr(0, length);
  *rest = SkipBlanksAndTabs(rest->substr(length));
  return TrimBlanksAndTabsAtEnd(line);
}

}  // namespace

platform::Failure OpenForAppend(TextWriter* writer, std::string_view path, bool* created) {
  bool made = false;
  platform::Failure failure = writer->AppendOrCreate(path, &made);
  if (created != nullptr) *created = !failure.failed() && made;
  return failure;
}

void TakeBackAppend(platform::Host& host, platform::FileHandle file, std::int64_t size) {
  if (platform::SeekFile(host, file, size, platform::SeekFrom::kStart) == kNoError) {
    platform::TruncateFile(host, file);
  }
}

platform::Failure AppendDescription(platform::Host& host, std::string_view list_file,
                                    std::string_view name, std::string_view description) {
  TextWriter out(host);
  if (OpenForAppend(&out, list_file) != kNoError) return out.FirstFailure();
  std::int64_t end = 0;
  if (platform::Failure failure =
          platform::SeekFile(host, out.Handle(), 0, platform::SeekFrom::kCurrent, &end);
      failure.failed()) {
    return failure;
  }
  out.Write(name);
  out.Write(" ");
  out.WriteLine(description);
  if (out.Flush() != kNoError) TakeBackAppend(host, out.Handle(), end);
  return out.Finish();
}

std::string WholeFileTemporary(std::string_view path) {
  std::string_view directory = DirectoryPart(path);
  return std::string(directory) + "." + std::string(path.substr(directory.size())) + ".$$$";
}

platform::Failure WriteDizText(platform::Host& host, std::string_view diz_file,
                               std::string_view text) {
  // Whole or not at all: a FILE_ID.DIZ cut short by a crash would never be
  // written again, since only a missing one is.
  std::string temporary = WholeFileTemporary(diz_file);
  TextWriter out(host);
  if (out.Create(temporary) != kNoError) return out.FirstFailure();
  std::string_view rest = text;
  do {
    out.WriteLine(TakeDizLine(&rest));
  } while (!rest.empty());
  platform::Failure failure = out.Finish();
  if (!failure.failed()) {
    failure = platform::ReplaceFile(host, temporary, diz_file);
  }
  if (failure.failed()) platform::DeleteFile(host, temporary);
  return failure;
}

RunEnd CannotOpenSource(RunContext& context, std::string_view source,
                        const platform::Failure& failure) {
  context.log.LogLine(0, "Cannot open " + std::string(source) + ": " +
                             platform::FailureReason(failure));
  return RunEnd{kExitCannotOpen};
}

platform::Failure TextCopy::Open(std::string_view source, bool skip_header) {
  source_ = &own_;
  if (platform::Failure failure = own_.Open(source, &stamp_); failure.failed()) return failure;
  SkipHeader(skip_header);
  return {};
}

platform::Failure TextCopy::Continue(TextReader* reader, const platform::FileTime& stamp,
                                     bool skip_header) {
  source_ = reader;
  stamp_ = stamp;
  if (platform::Failure failure = reader->Rewind(); failure.failed()) return failure;
  SkipHeader(skip_header);
  return {};
}

// Only a message has a header block, and it may be a news server's
// article in wire format.
void TextCopy::SkipHeader(bool skip_header) {
  if (!skip_header) return;
  source_->ReadWireFormat();
  std::string line;
  while (source_->ReadLine(&line) && !line.empty()) encoding_.ReadHeaderLine(line);
}

bool TextCopy::CopyDecoded(TextWriter* target) {
  BodyDecoder decoder(host_, encoding_, decode_into_);
  std::vector<std::string> lines;
  std::string line;
  auto write = [&] {
    for (const std::string& text : lines) target->WriteLine(text);
    lines.clear();
  };
  while (source_->ReadLine(&line)) {
    decoder.Line(line, &lines);
    write();
  }
  decoder.Finish(&lines);
  write();
  return !Failed();
}

platform::Failure TextCopy::CopyTo(TextWriter* target) {
  if (decode_into_.empty()) {
    std::string line;
    while (source_->ReadLine(&line)) target->WriteLine(line);
  } else {
    CopyDecoded(target);
  }
  platform::Failure read = source_->FirstFailure();
  source_->Close();
  // Flushed before the stamp is set, so that no later write moves it.
  target->Flush();
  platform::SetFileTime(host_, target->Handle(), stamp_);
  // A failed write stops what goes out, not the reading: the write's
  // failure is the one the copy met first.
  return platform::FirstFailure(target->Finish(), std::move(read));
}

TextAppend AppendTextFile(RunContext& context, std::string_view source, std::string_view target,
                          bool skip_header) {
  platform::Host& host = context.host;
  TextCopy copy(host);
  if (platform::Failure failure = copy.Open(source, skip_header); failure.failed()) {
    return TextAppend{false, CannotOpenSource(context, source, failure)};
  }
  if (copy.AtEnd()) return TextAppend{!copy.Failed(), std::nullopt};
  char target_buffer[kAppendBufferSize];
  TextWriter out(host, target_buffer, sizeof target_buffer);
  if (OpenForAppend(&out, target) != kNoError) return TextAppend{false, std::nullopt};
  return TextAppend{!copy.CopyTo(&out).failed(), std::nullopt};
}
