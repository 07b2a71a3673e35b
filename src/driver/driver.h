// The main program's run: start-up, the switches, the phases in order and
// the exit procedure that ends every run after the settings were loaded.
#pragma once

#include <string_view>

#include "common/exit_codes.h"
#include "common/run_end.h"
#include "common/short_string.h"
#include "driver/end_run.h"
#include "platform/platform.h"
#include "runlog/run_log.h"

/// The configuration file name that -CFG=<Name> selects: upper-cased, cut
/// to 12 characters, ".CFG" appended (and cut again) when it has no ".".
ShortString<12> CfgNameFromSwitch(std::string_view value);

/// The three banner lines.
void WriteBanner(platform::Host& host);

/// The help text of -?.
void WriteHelp(platform::Host& host);

/// The exit procedure's work: "Ready..." and the closing lines of the run's
/// log, when it is open.
void FinishRun(platform::Host& host, RunLog& log);

/// One whole run of Talvorn; ends the program.
[[noreturn]] void RunTalvorn(platform::Host& host);
