// The numbers of a numbered spool: each article is a file whose name is
// its number in decimal, and a new one takes the number above the highest
// name there.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/platform.h"

namespace spool {

/// The value of a name read as a decimal number; anything but digits
/// (leading zeros are digits), or a value beyond the 32-bit message
/// numbers, counts as 0.
std::int64_t NameValue(std::string_view name);

/// The highest name value among the entries of `directory` (a path ending
/// in the separator) without an extension, every kind of entry included,
/// directories and hidden ones too; 0 for an empty or missing directory.
std::int64_t HighestNumber(platform::Host& host, std::string_view directory);

/// The file of `number` in `directory` (ending in the separator).
std::string NumberPath(std::string_view directory, std::int64_t number);

}  // namespace spool
