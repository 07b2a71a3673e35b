// Environment look-up as DOS programs see it: upper-case names.
#pragma once

#include <string>
#include <string_view>

/// The value of the first environment entry that begins with the name
/// (upper-cased, a-z only, first 31 characters) and "="; empty when none.
/// An entry written in lower case is found by no name.
std::string GetEnvValue(std::string_view name);
