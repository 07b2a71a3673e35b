// Whether TMPPATH may hold the work directories. The packaging pass packs
// and then deletes what lies in TMPPATH, so it must be a directory of this
// program alone: not the home directory, the spool or the output
// directory, nothing that holds one of them, and no directory that other
// users write into (such as /tmp).
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

/// Empty when `tmp_path` may hold the work directories; else the reason,
/// as a sentence that begins with "TMPPATH". Every path is a full one
/// ending in the separator.
std::string TmpPathRefusal(platform::Host& host, std::string_view tmp_path, std::string_view home,
                           std::string_view faq_path, std::string_view out_path);
