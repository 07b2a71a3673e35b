// The message loop.
#include "driver/message_loop.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "common/paths.h"
#include "common/text.h"
#include "intake/faq_filing.h"
#include "intake/message_headers.h"
#include "intake/unknown_names.h"
#include "platform/platform.h"
#include "run/run_context.h"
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

// What became of a FAQ: not handled when it was not filed and must be
// read again next run; an end when the run cannot go on (the message is
// not counted then).
struct FaqHandled {
  bool handled = true;
  RunEndOrNone end;
};

FaqHandled HandleFaq(RunContext& context, FaqFiler& filer, MessageNumber number,
                     LoopWrites* writes) {
  const MessageRecord& message = context.message;
  platform::ConsoleWrite(context.host, ProgressText(number, context.run.LastMessage));
  bool handled = true;
  FilingOutcome filing = filer.File(message.Path);
  if (filing.End) return FaqHandled{false, filing.End};
  switch (filing.Result) {
    case FileFaqResult::Filed:
      context.log.LogLine(2, FaqLogText(message.ArchiveName, message.Group));
      writes->work_directories = true;
      break;
    case FileFaqResult::Ignored:
      context.log.LogLine(2, FaqLogText(message.ArchiveName, "(ignored)"));
      break;
    case FileFaqResult::NotFiled:
      writes->work_directories = true;
      handled = false;
      break;
    default:
      writes->unknown_list = !context.settings.Unknown.empty();
      handled = AddUnknownName(context, message.ArchiveName, message.Subject);
      break;
  }
  ++context.run.HandledCount;
  return FaqHandled{handled, std::nullopt};
}

// One sync per file system written to; false when one failed. With
// `sync_later`, the paths are handed on instead.
bool MakeDurable(RunContext& context, const LoopWrites& writes,
                 std::vector<std::string>* sync_later) {
  platform::Host& host = context.host;
  const RunSettings& settings = context.settings;
  const std::string& tmp_path = settings.TmpPath;
  // The unknown list's directory: the home, or where a full UNKNOWN names.
  std::string home(DirectoryPart(InHomeDirectory(context.run.HomeDir, settings.Unknown)));
  if (sync_later != nullptr) {
    if (writes.work_directories) sync_later->push_back(tmp_path);
    if (writes.unknown_list) sync_later->push_back(home);
    return true;
  }
  bool durable = true;
  if (writes.work_directories) {
    durable = platform::SyncFileSystem(host, tmp_path) == platform::kNoError;
  }
  if (writes.unknown_list &&
      !(writes.work_directories && platform::SameDrive(host, tmp_path, home))) {
    durable = platform::SyncFileSystem(host, home) == platform::kNoError && durable;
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

Text ProgressText(MessageNumber number, MessageNumber last) {
  Text text = IntToText(number);
  text += "/";
  text += IntToText(last);
  text += "\r";
  return text;
}

namespace {

// Sets context.message.Path to the message file of `number` in FAQPATH
// and tells what its headers make of it; false when the walk is to stop.
bool VisitMessage(RunContext& context, SharedReadBuffer& buffer, MessageNumber number,
                  const MessageVisitor& visit) {
  MessageRecord& message = context.message;
  message.Path = context.settings.FaqPath;
  message.Path += IntToText(number);
  MessageFileState state =
      ReadMessageFile(context.host, buffer, message.Path, &message);
  return visit(number, state.Faq, state);
}

}  // namespace

bool StillBeingWritten(const MessageFileState& state, const platform::FileTime& run_start) {
  return state.Opened && spool::ChangedLately(state.Changed, run_start);
}

namespace {

void WalkMessages(RunContext& context, SharedReadBuffer& buffer, const MessageVisitor& visit) {
  const RunState& run = context.run;
  // A missing number shows nothing, so taking only the listed numbers of a
  // sparse range looks at the same messages in the same order.
  if (run.SparseRange) {
    for (MessageNumber number : run.ListedMessages) {
      if (number >= run.FirstMessage && number <= run.LastMessage &&
          !VisitMessage(context, buffer, number, visit)) {
        return;
      }
    }
    return;
  }
  // Nor is a dense range's number tried where the listing showed nothing.
  const NumberBitmap& present = run.SpoolPresent;
  // 64 bits, so that a range ending at the largest number still ends.
  for (std::int64_t n = run.FirstMessage; n <= run.LastMessage; ++n) {
    MessageNumber number = static_cast<MessageNumber>(n);
    if (present.Known() && !present.Contains(number)) continue;
    if (!VisitMessage(context, buffer, number, visit)) return;
  }
}

}  // namespace

void WalkMessageRange(RunContext& context, SharedReadBuffer& buffer,
                      const MessageVisitor& visit) {
  WalkMessages(context, buffer, visit);
  // A FAQ that no one filed is still open.
  buffer.CloseMessage();
}

namespace {

// True when the previous runs held `number` back often enough that this
// one gives it up.
bool GivenUp(const RunState& run, MessageNumber number) {
  return run.HeldBackBefore.Number == number && run.HeldBackBefore.Runs >= kHeldBackRuns;
}

std::string RunsText() { return std::to_string(kHeldBackRuns) + " runs in a row"; }

}  // namespace

HoldBackRule::HoldBackRule(RunContext& context)
    : context_(context),
      run_start_(platform::CurrentFileTime()),
      whole_(spool::ReadWholeNumbers(context.host, context.settings.FaqPath)) {}

HoldBackDecision HoldBackRule::Decide(MessageNumber number, bool faq,
                                      const MessageFileState& state) const {
  const std::string& path = context_.message.Path;
  bool given_up = GivenUp(context_.run, number);
  bool changing = StillBeingWritten(state, run_start_) && !whole_.Contains(number);
  HoldBackDecision decision;
  if (state.Unreadable) {
    std::string reason = UnreadableReason(state);
    if (given_up) {
      decision.Verdict = HoldBackVerdict::kPassedOver;
      decision.Reason = "could not be read by " + RunsText() + " (" + reason + ")";
      decision.Line = "Giving up " + path + ": it " + decision.Reason +
                      "; it is passed over for good.";
    } else {
      decision.Verdict = HoldBackVerdict::kHeldBack;
      decision.Reason = "could not be read: " + reason;
      decision.Line = "Couldn't read " + path + ": " + reason +
                      "; it and every later message are read again next run.";
    }
  } else if (changing && !given_up) {
    decision.Verdict = HoldBackVerdict::kHeldBack;
    decision.Reason = "changed less than " + std::to_string(kSettlingSeconds) + " seconds ago";
    decision.Line = "Holding back " + path + " and every later message: it " + decision.Reason +
                    " and may still be being written; it is read again next run.";
  } else if (changing && faq) {
    decision.Line = "Giving up waiting for " + path + ": it was still changing on " + RunsText() +
                    "; it is filed as it stands.";
  }
  return decision;
}

std::string NoPackingText(const RunState& run) {
  return std::string("No group is packed this run: ") +
         (run.SpoolUnlisted ? "the spool could not be read" : "an article was held back") +
         ", and the next run files the articles that wait before it packs.";
}

RunEndOrNone RunMessageLoop(RunContext& context, FilingMemory& memory, SharedReadBuffer& buffer,
                            std::vector<std::string>* sync_later) {
  RunState& run = context.run;
  RunLog& log = context.log;
  RunEndOrNone end;
  LoopWrites writes;
  std::int64_t first_missed = std::int64_t(run.LastMessage) + 1;
  const HoldBackRule hold_back(context);
  FaqFiler filer(context, memory, buffer);
  WalkMessageRange(context, buffer, [&](MessageNumber number, bool faq, const MessageFileState& state) {
    HoldBackDecision decision = hold_back.Decide(number, faq, state);
    if (!decision.Line.empty()) log.LogLine(1, decision.Line);
    bool handled = decision.Verdict != HoldBackVerdict::kHeldBack;
    // An article held back for itself (unreadable, or still being written)
    // counts towards giving it up; one that could not be filed does not:
    // that is a fault of this host, or a refused line, for the sysop to mend.
    bool counted = !handled;
    if (decision.Verdict == HoldBackVerdict::kRead && faq) {
      FaqHandled faq_handled = HandleFaq(context, filer, number, &writes);
      end = faq_handled.end;
      if (end) return false;
      handled = faq_handled.handled;
    }
    if (handled) return true;
    // Nothing after it is filed: the next run files it and every later
    // one, each once, and packs them together.
    KeepLaterMessages(memory, run);
    first_missed = number;
    int runs = run.HeldBackBefore.Number == number ? run.HeldBackBefore.Runs + 1 : 1;
    run.HeldBack = {number, counted ? runs : 0};
    return false;
  });
  // The lists filing kept open are closed before anything else reads the
  // work directories, or the driver ends the run; a close that reports
  // data that did not get out counts as a sync that failed.
  bool closed = !CloseKeptLists(context.host, memory).failed();
  // Nothing more is done: the driver ends the run as it stands.
  if (end) return end;
  if (!MakeDurable(context, writes, sync_later) || !closed) {
    log.LogLine(1, "Couldn't write the filed FAQs to disk; they are read again next run.");
    first_missed = std::min<std::int64_t>(first_missed, run.FirstMessage);
  }
  if (first_missed <= run.LastMessage) {
    run.Incomplete = true;
    run.HoldsBack = true;
    run.LastMessage = static_cast<MessageNumber>(
        std::max<std::int64_t>(first_missed - 1, INT32_MIN));
  }
  return std::nullopt;
}
