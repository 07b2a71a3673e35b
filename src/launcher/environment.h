// Environment look-up as DOS programs see it: upper-case names.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

/// The value of the first environment entry that begins with the name
/// (upper-cased, a-z only, first 31 characters) and "="; empty when none.
/// The value is whole: a PATH or COMSPEC cut to a DOS width would name
/// other directories and programs.
/// An entry written in lower case is found by no name.
std::string GetEnvValue(platform::Host& host, std::string_view name);
