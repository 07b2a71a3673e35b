// Loading the settings at the start of a run: the configuration file in
// the home directory becomes RunSettings, the directories the run needs are
// checked or made and the archiver is found; then the run log is opened on
// what they name. (The range of new message numbers comes after them:
// message_range.h.)
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "common/run_end.h"
#include "config/config_syntax.h"
#include "config/settings.h"
#include "platform/platform.h"
#include "run/run_context.h"
#include "run/run_state.h"

class KeyValueFile;
class RunLog;

/// "file:line: text" (without the line when it is 0).
std::string ProblemLine(std::string_view file, const ConfigProblem& problem);

/// Reads run.HomeDir + run.CfgName into the settings (ReadSettings), the
/// run state, settings and log being the context's. When the
/// configuration cannot be used it writes the reason to ERROR.LOG in the
/// home directory through the log (and so to stderr), closes it again, and
/// gives the run's end: exit code 1 without memory for the reader, 2 for a
/// missing configuration file or FAQPATH, a statement that cannot be read
/// as written (one line "file:line: text" for each), a TMPPATH refused
/// (tmp_path_check.h), a path setting longer than kLongestPath (FAQPATH,
/// TMPPATH, OUTPATH, LOGFILE, UNKNOWN, the archiver's program word,
/// COMSPEC, a PATH= of EXTRACT.LST), or one that goes into an argument
/// text holding a double quote, "<" or ">" (TMPPATH, OUTPATH, PATH=, a
/// group word). Under run.Report nothing is written: a fatal reason goes to
/// the console (RunLog::ShowOnConsole).
[[nodiscard]] RunEndOrNone LoadSettings(RunContext& context);

/// Fills the context's settings from a loaded file: every key, narrowed
/// and prepared (paths made full, TMPPATH and OUTPATH created unless
/// run.Report, the archiver searched, EXTRACT.LST of run.HomeDir looked
/// at). The file's
/// problems are the caller's to refuse. The line for ERROR.LOG when
/// FAQPATH is not an existing directory, TMPPATH is refused (before
/// anything is made) or a path is refused (see LoadSettings); the fields
/// read up to then are set. Nothing when the settings are read.
std::optional<std::string> ReadSettings(RunContext& context, KeyValueFile& file);

/// Opens the context's log on run.HomeDir + LOGFILE (or LOGFILE itself
/// when it is a full path) at LOGLEVEL, saying on stderr when a LOGFILE given cannot be
/// opened; under run.Report the log goes to the console instead. A
/// configuration of another name than TALVORN.CFG is named in it.
void StartRunLog(RunContext& context);

/// The low 8 bits of a LOGLEVEL value, at most 6.
std::uint8_t NarrowLogLevel(std::int32_t value);
