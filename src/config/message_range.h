// The range of message numbers a run looks at, from the names of the
// message files in FAQPATH and the number stored by the previous run.
#pragma once

#include <string_view>

#include "common/types.h"

struct MessageRange {
  MessageNumber First = 2147483647;
  MessageNumber Last = 0;
};

/// The lowest and highest number among the names without extension in
/// `faq_path` (a directory ending in the separator), entries of every
/// attribute but directories; a name that is not a number counts as 0. An
/// empty directory gives First 2147483647 and Last 0. One pass over the
/// listing, no look-up per entry.
MessageRange ScanMessageNumbers(std::string_view faq_path);

/// Without a rescan the range starts after `last_check` when the lowest
/// number present is not above it. No number follows 2147483647: the range
/// then starts there, rather than wrapping round to the most negative one.
MessageRange RangeAfterLastCheck(MessageRange present, MessageNumber last_check,
                                 bool rescan);
