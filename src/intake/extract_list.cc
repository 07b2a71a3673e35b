// Reading the extract list.
#include "intake/extract_list.h"

#include "common/exit_codes.h"
#include "common/text.h"
#include "config/extract_list_syntax.h"
#include "intake/read_buffer.h"
#include "platform/platform.h"
#include "runlog/host_failure.h"
#include "runlog/run_log.h"

namespace {

RunEnd CannotReadList(RunContext& context, const platform::Failure& failure) {
  context.log.LogLine(
      0, WithReason("Couldn't read EXTRACT.LST", ExtractListPath(context.run.HomeDir), failure));
  return RunEnd{kExitNoExtractList};
}

// The list is read from the file once a run, and again whenever its status
// (size, time of last change, identity) is no longer what it was just
// before that read: a list the sysop mends while the run goes on is read
// anew at the next look-up, as when every look-up read the file, and an
// unchanged one is read from the copy without opening it. A status that
// cannot be taken reads the file, which meets its failure as before.
class ListRead {
 public:
  ListRead(RunContext& context, SharedReadBuffer& buffer)
      : context_(context), buffer_(buffer), reader_(context.host, context.settings, buffer),
        path_(ExtractListPath(context.run.HomeDir)) {}
  TextReader& operator*() { return *reader_; }

  RunEndOrNone Open() {
    SharedReadBuffer::ListCopy& copy = buffer_.ExtractListCopy();
    status_known_ = platform::GetFileStatus(context_.host, path_, &status_) == platform::kNoError;
    if (status_known_ && copy.path == path_ && copy.status == status_ &&
        reader_->ReadCopy(copy.bytes)) {
      from_copy_ = true;
      return std::nullopt;
    }
    copy = {};
    if (platform::Failure failure = reader_->Open(path_); failure.failed()) {
      return CannotReadList(context_, failure);
    }
    return std::nullopt;
  }

  // A read error is no end of the list: going on would file the FAQs
  // behind it as unknown ones.
  RunEndOrNone Close() {
    bool failed = reader_->Error() != platform::kNoError;
    if (!failed && !from_copy_ && status_known_) {
      std::string_view whole = reader_->WholeFileRead();
      if (!whole.empty()) buffer_.ExtractListCopy() = {path_, status_, std::string(whole)};
    }
    // The read's failure, whatever the close after it says.
    platform::Failure failure = reader_->FirstFailure();
    reader_->Close();
    if (failed) return CannotReadList(context_, failure);
    return std::nullopt;
  }

 private:
  RunContext& context_;
  SharedReadBuffer& buffer_;
  SharedBufferReader reader_;
  std::string path_;
  platform::FileStatus status_;
  bool status_known_ = false;
  bool from_copy_ = false;
};

}  // namespace

RunEndOrNone MatchExtractLine(RunContext& context, SharedReadBuffer& buffer,
                              std::string_view archive_name, ExtractMatch* match) {
  *match = ExtractMatch{};
  ListRead reader(context, buffer);
  if (RunEndOrNone end = reader.Open()) return end;
  Text name = UpperText(archive_name);
  bool matched = false;
  ListLines<std::string> lines(*reader);
  while (!matched && lines.Next()) {
    if (lines.Kind() != ListLineKind::kGroup || IsUnknownListHeader(lines.Body())) continue;
    std::string_view rest = lines.Body();
    Text group = TakeListWord(&rest, true);
    Text pattern = TakeListWord(&rest, true);
    matched = !name.empty() && name.view().starts_with(pattern.view());
    if (!matched) continue;
    // What the sysop meant the line to do with the FAQ is not known until
    // it is mended; filing it as unknown would lose it for good.
    if (IsRefusedGroupLine(lines.Body(), group)) {
      match->RefusedLine = lines.Number();
      match->Line = lines.Body();
    } else {
      *match = ExtractMatch{group, rest, lines.Body(), lines.Number()};
    }
  }
  RunEndOrNone end = reader.Close();
  if (end) *match = ExtractMatch{};
  return end;
}

RunEndOrNone FindExtractGroup(RunContext& context, SharedReadBuffer& buffer,
                              std::string_view archive_name, Text* group, Text* description) {
  ExtractMatch match;
  RunEndOrNone end = MatchExtractLine(context, buffer, archive_name, &match);
  *group = match.Group;
  *description = match.Description;
  return end;
}

RunEndOrNone ReadExtractEntry(RunContext& context, SharedReadBuffer& buffer,
                              std::string_view group, ExtractEntry* entry) {
  ListRead reader(context, buffer);
  if (RunEndOrNone end = reader.Open()) return end;
  Text wanted = UpperText(group);
  bool matched = false;
  ListLines<std::string> lines(*reader);
  while (!matched && lines.Next()) {
    ListLineKind kind = lines.Kind();
    if (kind == ListLineKind::kEmpty || kind == ListLineKind::kComment) continue;
    if (kind == ListLineKind::kSettings) {
      ApplyListSetting(lines.Body(), lines.Number(), entry);
      continue;
    }
    std::string_view rest = lines.Body();
    Text full_word = TakeListWord(&rest, true);
    ShortString<kGroupWordMost> word = full_word;
    TakeListWord(&rest, true);
    if (IsRefusedGroupLine(lines.Body(), full_word)) continue;
    entry->Description = rest;
    matched = word == wanted;
  }
  if (RunEndOrNone end = reader.Close()) return end;
  if (!matched) entry->Description = kNoDescription;
  return std::nullopt;
}
