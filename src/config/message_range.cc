// The message range: one directory listing, one comparison per name.
#include "config/message_range.h"

#include <limits>
#include <string>

#include "common/text.h"
#include "platform/platform.h"

MessageRange ScanMessageNumbers(std::string_view faq_path) {
  MessageRange range;
  std::string pattern(faq_path);
  pattern += "*.";
  platform::FindSearch search;
  platform::FindEntry entry;
  for (auto result = search.First(pattern, platform::kAttrAny, &entry);
       result == platform::kNoError; result = search.Next(&entry)) {
    if (entry.attributes & platform::kAttrDirectory) continue;
    MessageNumber n = TextToInt(entry.name);
    if (n < range.First) range.First = n;
    if (n > range.Last) range.Last = n;
  }
  return range;
}

MessageRange RangeAfterLastCheck(MessageRange present, MessageNumber last_check,
                                 bool rescan) {
  MessageRange range = present;
  if (!rescan && range.First <= last_check) {
    range.First = last_check == std::numeric_limits<MessageNumber>::max()
                      ? last_check
                      : last_check + 1;
  }
  return range;
}
