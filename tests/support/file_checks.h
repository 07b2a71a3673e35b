// Independent checks of what a run left on disk: the CRC-32 of some bytes
// as zlib computes it (never the project's own code), and the names in a
// directory.
#pragma once

#include <set>
#include <string>
#include <string_view>

/// The CRC-32 of `bytes` from zlib, as 8 upper-case hexadecimal digits.
std::string Crc32Of(std::string_view bytes);

/// The names in `directory` (hidden ones included), sorted; empty when it
/// does not exist.
std::set<std::string> Listing(const std::string& directory);
