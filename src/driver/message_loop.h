// The message loop: every number of the run's range is looked at as a
// message file in FAQPATH, and each FAQ posting among them is handed to the
// intake, with a progress text on the console and a log line per FAQ.
#pragma once

#include <functional>
#include <string_view>

#include "common/short_string.h"
#include "common/types.h"

/// The archive name followed by dots so that `tail` begins in column 51;
/// a name of 50 characters or more gets no dots.
Text FaqLogText(std::string_view archive_name, std::string_view tail);

/// "<number>/<LastMessage>" and a carriage return, without a line end.
Text ProgressText(MessageNumber number);

/// Calls `visit` for every number of Run.FirstMessage..Run.LastMessage
/// (none when the first is the greater) with CurrentMessage.Path set to
/// its message file and ReadMessageHeaders' verdict on it: a FAQ posting,
/// or a message that is there but could not be read now.
void WalkMessageRange(const std::function<void(MessageNumber number, bool faq,
                                                bool unreadable)>& visit);

/// Walks Run.FirstMessage..Run.LastMessage (nothing when the first is the
/// greater), files every FAQ posting, and counts them in Run.HandledCount.
/// Then what it wrote is put on disk. A message that could not be read,
/// filed or listed as unknown (or everything, when putting it on disk
/// failed) must be read again by the next run: Run.LastMessage, which the
/// write-back stores as LASTCHECK, is lowered to one below the first such
/// message.
void RunMessageLoop();
