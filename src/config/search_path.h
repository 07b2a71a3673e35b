// Finding a program along the search path, as the archiver is found.
#pragma once

#include <string_view>

#include "common/path_text.h"
#include "platform/platform.h"

/// `program` itself when it exists as a file (relative to the current
/// directory, or with its own directory), else the first directory of PATH
/// joined with it that holds it as a file; the joined text, not made
/// absolute and without any extension added. Empty when nothing is found
/// or `program` is empty.
PathText FindOnSearchPath(platform::Host& host, std::string_view program);
