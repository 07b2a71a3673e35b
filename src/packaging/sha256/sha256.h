// The SHA-256 of a file, as a TIC file's Sha256 line gives it.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

/// The 64 lower-case hexadecimal digits of the SHA-256 of the whole file
/// at `path` (what sha256sum prints), or the empty text when the file
/// cannot be opened or a read fails part-way: a digest of part of a file
/// is never given.
std::string FileSha256(platform::Host& host, std::string_view path);
