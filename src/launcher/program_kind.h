// What a program path names: nothing, a program, or a batch file that
// needs the command interpreter.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

/// True when the exact path (no wildcard, no search along a path list)
/// names an existing entry that is not a directory; every error gives false.
bool IsPlainFile(platform::Host& host, std::string_view path);

/// The program kind: -1 missing or a directory, 2 a batch file (".BAT"
/// anywhere in the path, upper case, compared exactly), else 1 a program.
/// No extension is added or tried.
std::int16_t FileKind(platform::Host& host, std::string_view path);
