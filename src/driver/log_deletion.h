// -DelLogs: the log files of the home directory are deleted, but never a
// file the program needs, whatever LOGFILE's pattern matches.
#pragma once

#include <string_view>

#include "config/settings.h"
#include "platform/platform.h"
#include "run/run_context.h"
#include "run/run_state.h"

/// True when `path` names one of run.HomeDir's own files: the
/// configuration file run.CfgName, its backup, EXTRACT.LST, the UNKNOWN
/// list of `settings`, FAQHEAD.TXT, FAQTAIL.TXT, DOFAQS.BAT or the run lock
/// (compared case-blind).
bool IsKeptHomeFile(std::string_view path, const RunState& run, const RunSettings& settings);

/// DeleteFiles(`pattern`) passing over the files IsKeptHomeFile names for
/// the context's run state and settings:
/// every other plain file that matches is deleted, in directory order;
/// false at the first deletion that fails.
bool DeleteLogFiles(RunContext& context, std::string_view pattern);
