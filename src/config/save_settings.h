// Writing the settings back at the end of a run, so that the next run
// starts after the highest message number this one found. The previous
// file is kept as the backup.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/short_string.h"
#include "platform/platform.h"
#include "run/run_context.h"
#include "run/run_state.h"

class RunLog;

/// Stores the context's run.LastMessage as LASTCHECK in run.HomeDir +
/// run.CfgName,
/// changing only the digits of its LASTCHECK statement (appended when
/// missing); a copy of the old file becomes the backup. The new file is
/// written and synced under a temporary name that no entry had, then
/// replaces the old one in one step, so a complete file is under CfgName
/// at every instant, also after a crash; it keeps the old file's
/// permission bits, owner and group, and a configuration that is a
/// symbolic link is rewritten at its target and stays a link. A temporary
/// of an earlier write-back that was cut short is removed first (see
/// IsLeftTemporary). The failure when it is not stored, after every
/// failure has said in the context's log at level 1 (and so on the
/// standard error) which file and why ("Couldn't store LASTCHECK in
/// ..."), after the landed lines ("Could not rename" with the I/O result;
/// "I/O error while updating CFG file."). A file refused by DOS's own rule
/// (read-only, a directory, a text that is no configuration) is
/// kAccessDenied without a host errno.
[[nodiscard]] platform::Failure SaveSettings(RunContext& context);

/// `cfg_name` cut after its last "." (or taken whole) with BAK appended,
/// cut to 12. When that is the configuration file's own name, the first
/// eight characters of `cfg_name` and ".BAK" (or ".BK1" when even that is
/// the same name).
ShortString<12> BackupName(std::string_view cfg_name);

/// The first name the new file is tried under before it replaces the old
/// one: the base of `cfg_name` with ".$$$", never the configuration file's
/// name nor the backup's. When an entry has that name, ".$$1" to ".$$9"
/// are tried.
ShortString<12> TemporaryName(std::string_view cfg_name);

/// `old_text` with the digits of its LASTCHECK statement replaced by
/// `last_check`, or the statement appended (on a line of its own, in the
/// file's line ends, before a Ctrl-Z) when it has none. Empty when the
/// text does not read as a configuration or its LASTCHECK is no number
/// (LastCheckRefusal says which).
std::string RewrittenText(std::string_view old_text, std::int32_t last_check);

/// Why RewrittenText leaves `old_text` alone ("line 3 no longer reads:
/// ..."); empty when it rewrites it.
std::string LastCheckRefusal(std::string_view old_text);

/// True when `temporary` is what a write-back of `config_text` leaves
/// when it is cut short: `config_text` with some number as LASTCHECK, or
/// the beginning of such a text (an empty file included).
bool IsLeftTemporary(std::string_view temporary, std::string_view config_text);
