// Loading the settings at the start of a run: the configuration file in
// the home directory becomes RunSettings, the directories the run needs are
// checked or made, the archiver is found, the run log is opened and the
// range of new message numbers is worked out.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/run_end.h"
#include "config/config_syntax.h"

class KeyValueFile;

/// "file:line: text" (without the line when it is 0).
std::string ProblemLine(std::string_view file, const ConfigProblem& problem);

/// Reads Run.HomeDir + Run.CfgName into Settings, opens the run log on
/// HomeDir + LOGFILE (or LOGFILE itself when it is a full path) and sets
/// Run.FirstMessage and Run.LastMessage (and Run.Rescan under LOWSPACE).
/// When the configuration cannot be used it writes the reason to ERROR.LOG
/// in the home directory and to stderr, and gives the run's end: exit code 1
/// without memory for the reader, 2 for a missing configuration file or
/// FAQPATH, a statement that cannot be read as written (one line
/// "file:line: text" for each), a TMPPATH refused (tmp_path_check.h), a
/// path setting longer than kLongestPath (FAQPATH, TMPPATH, OUTPATH,
/// LOGFILE, UNKNOWN, the archiver's program word, COMSPEC, a PATH= of
/// EXTRACT.LST), or one that goes into an argument text holding a double
/// quote, "<" or ">" (TMPPATH, OUTPATH, PATH=, a group word). A spool that
/// cannot be listed is logged (and on stderr): no message is read,
/// LASTCHECK stays as it was and Run.Incomplete is set. Under Run.Report
/// nothing is written: the log and a fatal reason go to the console
/// (RunLog::ShowOnConsole).
[[nodiscard]] RunEndOrNone LoadSettings();

/// Fills Settings from a loaded file: every key, narrowed and prepared
/// (paths made full, TMPPATH and OUTPATH created unless Run.Report, the
/// archiver searched). The file's problems are the caller's to refuse.
/// False when FAQPATH is not an existing directory, TMPPATH is refused
/// (before anything is made) or a path is refused (see LoadSettings);
/// `*failure` (when given) is then the line for
/// ERROR.LOG. The fields read up to then are set.
bool ReadSettings(KeyValueFile& file, std::string* failure = nullptr);

/// The low 8 bits of a LOGLEVEL value, at most 6.
std::uint8_t NarrowLogLevel(std::int32_t value);
