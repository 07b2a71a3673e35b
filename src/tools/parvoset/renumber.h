// PARVOSET's renumbering move, callable from its thin main and from tests.
#pragma once

#include <string>
#include <vector>

#include "platform/host.h"

/// Runs PARVOSET on its parameters (FromPath, ToPath) after the banner:
/// the console lines from the usage line on, and the exit code (0 when
/// everything was moved or there was nothing to do, 1 for paths on
/// different drives, a path too long, or a rename that failed, which ends
/// the run with what was moved before it staying moved).
int RunParvoset(platform::Host& host, const std::vector<std::string>& parameters);
