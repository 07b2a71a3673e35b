// The message loop.
#include "driver/message_loop.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/paths.h"
#include "common/text.h"
#include "config/run_context.h"
#include "config/settings.h"
#include "intake/faq_filing.h"
#include "intake/message_headers.h"
#include "intake/unknown_names.h"
#include "platform/platform.h"
#include "runlog/host_failure.h"
#include "runlog/run_log.h"

namespace {

constexpr int kTailColumn = 51;

// What the loop wrote to, so that it can be made durable before the
// write-back stores LASTCHECK past it.
struct LoopWrites {
  bool work_directories = false;
  bool unknown_list = false;
};

// False when the message was not filed and must be read again next run.
// `*end` when the run cannot go on: the message is not counted then.
bool HandleFaq(FilingMemory& memory, SharedReadBuffer& buffer, MessageNumber number,
               LoopWrites* writes, RunEndOrNone* end) {
  platform::ConsoleWrite(ProgressText(number));
  bool handled = true;
  FilingOutcome filing = FileFaq(ProcessRunContext(), memory, buffer, CurrentMessage.Path);
  *end = filing.End;
  if (*end) return false;
  switch (filing.Result) {
    case FileFaqResult::Filed:
      LogLine(2, FaqLogText(CurrentMessage.ArchiveName, CurrentMessage.Group));
      writes->work_directories = true;
      break;
    case FileFaqResult::Ignored:
      LogLine(2, FaqLogText(CurrentMessage.ArchiveName, "(ignored)"));
      break;
    case FileFaqResult::NotFiled:
      writes->work_directories = true;
      handled = false;
      break;
    default:
      writes->unknown_list = !Settings.Unknown.empty();
      handled =
          AddUnknownName(ProcessRunContext(), CurrentMessage.ArchiveName, CurrentMessage.Subject);
      break;
  }
  ++Run.HandledCount;
  return handled;
}

// One sync per file system written to; false when one failed.
bool MakeDurable(const LoopWrites& writes) {
  const std::string& tmp_path = Settings.TmpPath;
  // The unknown list's directory: the home, or where a full UNKNOWN names.
  std::string home(DirectoryPart(InHomeDirectory(Settings.Unknown)));
  bool durable = true;
  if (writes.work_directories) {
    durable = platform::SyncFileSystem(tmp_path) == platform::kNoError;
  }
  if (writes.unknown_list && !(writes.work_directories && platform::SameDrive(tmp_path, home))) {
    durable = platform::SyncFileSystem(home) == platform::kNoError && durable;
  }
  return durable;
}

}  // namespace

Text FaqLogText(std::string_view archive_name, std::string_view tail) {
  Text text = archive_name;
  int dots = kTailColumn - 1 - static_cast<int>(archive_name.size());
  if (dots > 0) text += RepeatText(".", dots);
  text += tail;
  return text;
}

Text ProgressText(MessageNumber number) {
  Text text = IntToText(number);
  text += "/";
  text += IntToText(Run.LastMessage);
  text += "\r";
  return text;
}

namespace {

// Sets CurrentMessage.Path to the message file of `number` and tells what
// its headers make of it; false when the walk is to stop.
bool VisitMessage(SharedReadBuffer& buffer, MessageNumber number, const MessageVisitor& visit) {
  CurrentMessage.Path = Settings.FaqPath;
  CurrentMessage.Path += IntToText(number);
  MessageFileState state;
  RunContext& context = ProcessRunContext();
  bool faq = ReadMessageHeaders(context.settings, buffer, CurrentMessage.Path, &context.message,
                                &state);
  return visit(number, faq, state);
}

bool ChangedLately(const platform::FileTime& changed, const platform::FileTime& start) {
  std::int64_t seconds = start.seconds - changed.seconds;
  if (changed.nanoseconds > start.nanoseconds) --seconds;  // less than a whole second more
  return seconds < kSettlingSeconds;
}

}  // namespace

bool StillBeingWritten(const MessageFileState& state, const platform::FileTime& run_start) {
  return state.Opened && ChangedLately(state.Changed, run_start);
}

void WalkMessageRange(SharedReadBuffer& buffer, const MessageVisitor& visit) {
  // A missing number shows nothing, so taking only the listed numbers of a
  // sparse range looks at the same messages in the same order.
  if (Run.SparseRange) {
    for (MessageNumber number : Run.ListedMessages) {
      if (number >= Run.FirstMessage && number <= Run.LastMessage &&
          !VisitMessage(buffer, number, visit)) {
        return;
      }
    }
    return;
  }
  // 64 bits, so that a range ending at the largest number still ends.
  for (std::int64_t n = Run.FirstMessage; n <= Run.LastMessage; ++n) {
    if (!VisitMessage(buffer, static_cast<MessageNumber>(n), visit)) return;
  }
}

RunEndOrNone RunMessageLoop(FilingMemory& memory, SharedReadBuffer& buffer) {
  RunEndOrNone end;
  LoopWrites writes;
  std::int64_t first_missed = std::int64_t(Run.LastMessage) + 1;
  const platform::FileTime run_start = platform::CurrentFileTime();
  bool holding_back = false;
  WalkMessageRange(buffer, [&](MessageNumber number, bool faq, const MessageFileState& state) {
    // A server writes its articles in order: after one still being
    // written, the later ones may be too, so none of them is filed.
    if (holding_back) return true;
    bool handled = true;
    if (state.Unreadable) {
      LogLine(1, "Couldn't read " + CurrentMessage.Path + ": " + UnreadableReason(state) +
                     "; it is read again next run.");
      KeepLaterMessages(memory, ProcessRunContext().run);
      handled = false;
    } else if (StillBeingWritten(state, run_start)) {
      LogLine(1, "Holding back " + CurrentMessage.Path + " and every later message: it changed " +
                     "less than " + std::to_string(kSettlingSeconds) +
                     " seconds ago and may still be being written; it is read again next run.");
      KeepLaterMessages(memory, ProcessRunContext().run);
      holding_back = true;
      handled = false;
    } else if (faq) {
      handled = HandleFaq(memory, buffer, number, &writes, &end);
      if (end) return false;
    }
    if (!handled) {
      first_missed = std::min<std::int64_t>(first_missed, number);
      Run.Incomplete = true;
    }
    return true;
  });
  // Nothing more is done: the driver ends the run as it stands.
  if (end) return end;
  if (!MakeDurable(writes)) {
    LogLine(1, "Couldn't write the filed FAQs to disk; they are read again next run.");
    first_missed = std::min<std::int64_t>(first_missed, Run.FirstMessage);
    Run.Incomplete = true;
  }
  if (first_missed <= Run.LastMessage) {
    Run.LastMessage = static_cast<MessageNumber>(
        std::max<std::int64_t>(first_missed - 1, INT32_MIN));
  }
  return std::nullopt;
}
