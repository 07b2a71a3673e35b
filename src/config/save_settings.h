// Writing the settings back at the end of a run, so that the next run
// starts after the highest message number this one found. The previous
// file is kept as the backup.
#pragma once

#include <string>
#include <string_view>

#include "common/short_string.h"

/// Rewrites Run.HomeDir + Run.CfgName with the 19 keys of Settings and
/// Run.LastMessage as LASTCHECK; a copy of the old file becomes the
/// backup. The new file is written and synced under a temporary name that
/// no entry had (a file left under such a name is never touched), then
/// replaces the old one in one step, so a complete file is under CfgName
/// at every instant, the old one or the new one, also after a crash. A
/// configuration that is a symbolic link is rewritten at its target and
/// stays a link. Failures are logged at level 1 ("Could not rename" with
/// the I/O result for a missing or read-only file or a failed backup or
/// replacement; "I/O error while updating CFG file." for the new file);
/// nothing is logged when an old backup cannot be deleted.
void SaveSettings();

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

/// The rewritten file's contents: 19 lines ended by CR LF, each the key
/// padded to 12, "= ", the value and ";".
std::string SettingsText();
