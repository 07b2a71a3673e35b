// The texts written for people (descriptions, subjects, FAQ bodies) in the
// character set CHARSET asks for. Names, keywords and the other lines of
// the files stay as they are.
#pragma once

#include <string>
#include <string_view>

#include "config/settings.h"
#include "platform/platform.h"
#include "run/run_context.h"

/// The host's name of the character set CHARSET asks for: "CP437", or
/// empty when the bytes are written as they come.
std::string_view PeopleCharset(const RunSettings& settings);

/// `text`, UTF-8 as the sysop's files and decoded headers hold it, in
/// the PeopleCharset of `settings`: unchanged when that is empty; otherwise converted, a
/// character the code page lacks transliterated ("\u20AC" as "EUR") and a
/// byte that is no UTF-8 passed through.
std::string ForPeople(platform::Host& host, const RunSettings& settings, std::string_view text);
inline std::string ForPeople(RunContext& context, std::string_view text) {
  return ForPeople(context.host, context.settings, text);
}
