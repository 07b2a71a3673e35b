// Environment look-up as DOS programs see it: upper-case names.
#pragma once

#include <string_view>

#include "common/short_string.h"

/// The value of the first environment entry that begins with the name
/// (upper-cased, a-z only, first 31 characters) and "="; empty when none.
/// An entry written in lower case is found by no name.
Text GetEnvValue(std::string_view name);
