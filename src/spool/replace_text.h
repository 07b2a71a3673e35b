// A small state file put in place whole: its text is written under a
// temporary name spelled exactly as given, then moved over the file in one
// step, so that a crash leaves the old text or the new one.
#pragma once

#include <string_view>

#include "platform/platform.h"

namespace spool {

/// Writes `text` to `temporary` (a new file; one of that name that a crash
/// left is deleted first) and replaces `path` with it. Returns no failure,
/// or the failure of the write or the replacement, with the temporary gone.
platform::Failure ReplaceWithText(platform::Host& host, std::string_view temporary,
                                   std::string_view path, std::string_view text);

}  // namespace spool
