// The message loop.
#include "driver/message_loop.h"

#include <cstdint>

#include "common/text.h"
#include "config/settings.h"
#include "intake/faq_filing.h"
#include "intake/message_headers.h"
#include "intake/unknown_names.h"
#include "platform/platform.h"
#include "runlog/run_log.h"

namespace {

constexpr int kTailColumn = 51;

void HandleFaq(MessageNumber number) {
  platform::ConsoleWrite(ProgressText(number));
  switch (FileFaq(CurrentMessage.Path)) {
    case FileFaqResult::Filed:
      LogLine(2, FaqLogText(CurrentMessage.ArchiveName, CurrentMessage.Group));
      break;
    case FileFaqResult::Ignored:
      LogLine(2, FaqLogText(CurrentMessage.ArchiveName, "(ignored)"));
      break;
    default:
      AddUnknownName(CurrentMessage.ArchiveName, CurrentMessage.Subject);
      break;
  }
  ++Run.HandledCount;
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

void LookAtMessage(MessageNumber number) {
  CurrentMessage.Path = Settings.FaqPath;
  CurrentMessage.Path += IntToText(number);
  if (ReadMessageHeaders(CurrentMessage.Path)) HandleFaq(number);
}

}  // namespace

void RunMessageLoop() {
  // A missing number shows nothing, so taking only the listed numbers of a
  // sparse range looks at the same messages in the same order.
  if (Run.SparseRange) {
    for (MessageNumber number : Run.ListedMessages) {
      if (number >= Run.FirstMessage && number <= Run.LastMessage) LookAtMessage(number);
    }
    return;
  }
  // 64 bits, so that a range ending at the largest number still ends.
  for (std::int64_t n = Run.FirstMessage; n <= Run.LastMessage; ++n) {
    LookAtMessage(static_cast<MessageNumber>(n));
  }
}
