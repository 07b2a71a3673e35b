// Command-line switches: a parameter matches a key when the key, compared
// without regard to case, first occurs at the parameter's second character
// (the first, "-" or "/", is not examined).
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/short_string.h"
#include "platform/platform.h"

bool SwitchPresent(platform::Host& host, std::string_view key);

/// For each of `keys`, whether a parameter matches it: the parameters read
/// once for them all.
std::vector<bool> SwitchesPresent(platform::Host& host, std::span<const std::string_view> keys);

/// The characters after the key of the first matching parameter, in the
/// case typed; empty when no parameter matches.
ShortString<127> SwitchValue(platform::Host& host, std::string_view key);

/// The first parameter that matches none of `keys` (by the rule above), as
/// typed; empty when each matches one, or there are none.
std::string UnknownSwitch(platform::Host& host, std::span<const std::string_view> keys);

/// True when a parameter is `word` as a whole, compared without regard to
/// case (for the GNU-style --help and --version, and -h).
bool ParameterIs(platform::Host& host, std::string_view word);

