// -Check: reads TALVORN.CFG and EXTRACT.LST exactly as a run would and
// checks what a run needs, one finding a line ("file:line: level: text",
// levels error, warning and note), then a summary line. It writes nothing
// and takes no lock.
#pragma once

#include "run/run_context.h"

/// Runs the check on context.run's HomeDir + CfgName and ends the program:
/// 0 when no error was found, 2 otherwise. Sets context.run.Report, so
/// that reading the settings into context.settings makes no directory.
[[noreturn]] void RunCheck(RunContext& context);
