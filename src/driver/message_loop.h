// The message loop: every number of the run's range is looked at as a
// message file in FAQPATH, and each FAQ posting among them is handed to the
// intake, with a progress text on the console and a log line per FAQ.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/run_end.h"
#include "common/short_string.h"
#include "intake/filing_memory.h"
#include "intake/message_headers.h"
#include "intake/read_buffer.h"
#include "platform/platform.h"
#include "run/run_context.h"
#include "run/run_state.h"
#include "spool/hold_back.h"

/// How long after its last change an article counts as still being
/// written (the spool's hold-back rule, spool/hold_back.h).
inline constexpr int kSettlingSeconds = spool::kSettlingSeconds;

/// How many runs in a row hold back an article that cannot be read or
/// keeps changing (every later article with it, and the packing of every
/// group). The next run gives it up: one that cannot be read is passed
/// over for good, one still changing is filed as it stands. A spool whose
/// article cannot be read for days is then not stalled for ever, and a
/// sysop mailed the reason each night has had three nights to mend it.
inline constexpr int kHeldBackRuns = 3;

/// True when the message file opened and changed less than
/// kSettlingSeconds before `run_start` (or after it).
bool StillBeingWritten(const MessageFileState& state, const platform::FileTime& run_start);

/// What the spool's hold-back rule makes of a message before it is filed.
enum class HoldBackVerdict {
  kRead,        // filed, if it is a FAQ posting
  kHeldBack,    // it and every later message wait for the next run
  kPassedOver,  // unreadable by kHeldBackRuns runs: given up for good
};
struct HoldBackDecision {
  HoldBackVerdict Verdict = HoldBackVerdict::kRead;
  std::string Reason;  // why it is held back or passed over, for a report
  std::string Line;    // the level-1 line the run logs about it; empty for none
};

/// The rule of one run, read at its start (the time, the spool's record of
/// the numbers put down whole). A message that could not be read is held
/// back, one that is StillBeingWritten too unless the spool's writer put
/// it down whole (spool::WholeNumbers); one that context.run.HeldBackBefore
/// shows held back by kHeldBackRuns runs already is given up: passed over
/// when unreadable, else read (a FAQ posting with a level-1 line). The run
/// and -Report decide by it alike.
class HoldBackRule {
 public:
  /// Keeps `context`; Decide reads context.message.Path and context.run.
  explicit HoldBackRule(RunContext& context);
  HoldBackDecision Decide(MessageNumber number, bool faq, const MessageFileState& state) const;

 private:
  RunContext& context_;
  platform::FileTime run_start_;
  spool::WholeNumbers whole_;
};

/// The level-1 line of a run that holds back an article (or could not
/// list the spool, context.run.SpoolUnlisted) and so packs no group.
std::string NoPackingText(const RunState& run);

/// The archive name followed by dots so that `tail` begins in column 51;
/// a name of 50 characters or more gets no dots.
Text FaqLogText(std::string_view archive_name, std::string_view tail);

/// "<number>/<last>" and a carriage return, without a line end.
Text ProgressText(MessageNumber number, MessageNumber last);

/// Calls `visit` for every number of context.run's range, FirstMessage to
/// LastMessage (none when the first is the greater; only those of
/// ListedMessages when SparseRange, else only those SpoolPresent shows
/// when it is known), with context.message.Path set to its
/// message file in FAQPATH and ReadMessageHeaders' verdict on it (read
/// through `buffer`): whether it is a FAQ posting, and how the file was
/// met (there but unreadable now, its time of last change). The walk stops
/// where `visit` gives false.
using MessageVisitor =
    std::function<bool(MessageNumber number, bool faq, const MessageFileState& state)>;
void WalkMessageRange(RunContext& context, SharedReadBuffer& buffer,
                      const MessageVisitor& visit);

/// Walks the range of context.run in FAQPATH (nothing when the first is
/// the greater), files every FAQ posting, and counts them in
/// context.run.HandledCount. Then what it wrote is put on disk. At the
/// first message that could not be read (a level-1 line with the host's
/// reason), is still being written (StillBeingWritten, unless the spool's
/// writer notes it as put down whole: spool::WholeNumbers), or could not be
/// filed or listed as unknown, the loop stops: that message and every
/// later one are read again by the next run, which files each once.
/// context.run.LastMessage, which the write-back stores as LASTCHECK, is
/// lowered to one below it (below the whole range when putting the filed
/// FAQs on disk failed), and context.run.Incomplete and HoldsBack are set;
/// context.run.HeldBack names it, with the count of runs in a row that
/// held it back for itself (unreadable, still being written; 0 for one
/// not filed). One that context.run.HeldBackBefore shows held back by
/// kHeldBackRuns runs already is given up, with a level-1 line. When
/// filing gives the end of the run, the loop stops there and hands it up,
/// with nothing more done. Filing remembers the run in `memory` and reads
/// through `buffer`. With `sync_later`, what it wrote is not put on disk
/// here: the paths whose file systems it wrote are added to `*sync_later`
/// for the caller's sync at the end of the run (a run that stores no
/// LASTCHECK has nothing that must wait for them, and the packing that
/// follows syncs the same file systems).
[[nodiscard]] RunEndOrNone RunMessageLoop(RunContext& context, FilingMemory& memory,
                                          SharedReadBuffer& buffer,
                                          std::vector<std::string>* sync_later = nullptr);
