// -DelLogs: the log files of the home directory are deleted, but never a
// file the program needs, whatever LOGFILE's pattern matches.
#pragma once

#include <string_view>

/// True when `path` names one of the home directory's own files: the
/// configuration file, its backup, EXTRACT.LST, the UNKNOWN list,
/// FAQHEAD.TXT, FAQTAIL.TXT or DOFAQS.BAT (compared case-blind).
bool IsKeptHomeFile(std::string_view path);

/// DeleteFiles(`pattern`) passing over the files IsKeptHomeFile names:
/// every other plain file that matches is deleted, in directory order;
/// false at the first deletion that fails.
bool DeleteLogFiles(std::string_view pattern);
