// Command-line switches: a parameter matches a key when the key, compared
// without regard to case, first occurs at the parameter's second character
// (the first, "-" or "/", is not examined).
#pragma once

#include <string_view>

#include "common/short_string.h"

bool SwitchPresent(std::string_view key);

/// The characters after the key of the first matching parameter, in the
/// case typed; empty when no parameter matches.
ShortString<127> SwitchValue(std::string_view key);
