// The message loop: every number of the run's range is looked at as a
// message file in FAQPATH, and each FAQ posting among them is handed to the
// intake, with a progress text on the console and a log line per FAQ.
#pragma once

#include <functional>
#include <string_view>

#include "common/run_end.h"
#include "common/short_string.h"
#include "intake/filing_memory.h"
#include "intake/message_headers.h"
#include "intake/read_buffer.h"
#include "platform/platform.h"
#include "run/run_context.h"
#include "run/run_state.h"

/// How long after its last change an article counts as still being
/// written. A news server or fetcher may write an article in pieces under
/// its final name (leafnode links the file into the group before it
/// copies the body from the network; slrnpull appends the bodies it
/// fetched later to their headers), and its time of last change moves
/// with every piece. Half a minute outlasts a stalled transfer's pauses of
/// a few seconds and the 2-second stamps of a DOS share, and an article
/// held back only waits for the next night's run.
inline constexpr int kSettlingSeconds = 30;

/// True when the message file opened and changed less than
/// kSettlingSeconds before `run_start` (or after it).
bool StillBeingWritten(const MessageFileState& state, const platform::FileTime& run_start);

/// The archive name followed by dots so that `tail` begins in column 51;
/// a name of 50 characters or more gets no dots.
Text FaqLogText(std::string_view archive_name, std::string_view tail);

/// "<number>/<last>" and a carriage return, without a line end.
Text ProgressText(MessageNumber number, MessageNumber last);

/// Calls `visit` for every number of context.run's range, FirstMessage to
/// LastMessage (none when the first is the greater; only those of
/// ListedMessages when SparseRange), with context.message.Path set to its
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
/// context.run.HandledCount. Then what it wrote is put on disk. A message
/// that could not be read (a level-1 line with the host's reason), filed
/// or listed as unknown (or everything, when putting it on disk failed)
/// must be read again by the next run: context.run.LastMessage, which the
/// write-back stores as LASTCHECK, is lowered to one below the first such
/// message, and context.run.Incomplete is set. A message still being
/// written (StillBeingWritten) is held back with a level-1 line, and so is
/// every later one. When filing gives the end of the run, the loop stops
/// there and hands it up, with nothing more done. Filing remembers the run
/// in `memory` and reads through `buffer`.
[[nodiscard]] RunEndOrNone RunMessageLoop(RunContext& context, FilingMemory& memory,
                                          SharedReadBuffer& buffer);
