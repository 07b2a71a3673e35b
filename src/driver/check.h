// -Check: reads TALVORN.CFG and EXTRACT.LST exactly as a run would and
// checks what a run needs, one finding a line ("file:line: level: text",
// levels error, warning and note), then a summary line. It writes nothing
// and takes no lock.
#pragma once

#include "common/types.h"
#include "config/settings.h"

/// Runs the check on run.HomeDir + run.CfgName and ends the program: 0
/// when no error was found, 2 otherwise. Sets run.Report, so that reading
/// the settings into `settings` makes no directory.
[[noreturn]] void RunCheck(RunState& run, RunSettings& settings);
