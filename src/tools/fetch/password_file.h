// The password of a server's login, read from a file that only its owner
// may read. It is never taken from the command line or the configuration
// itself, and no message ever holds it: a refusal names the file and the
// reason only.
#pragma once

#include <string>
#include <string_view>

#include "platform/platform.h"

/// Reads the first line of `path` (without its line end) into `*password`.
/// False, with `*reason` set, when the file cannot be read, when its group
/// or others may read it, or when the line is empty.
bool ReadPasswordFile(platform::Host& host, std::string_view path, std::string* password,
                      std::string* reason);
