// The keys of the configuration file, one table, and what each value must
// look like. A new setting is one more row here, its field in RunSettings
// (read in ReadSettings) and its entry in the KEYS section of
// talvorn.cfg(5); tests/config/setting_keys_test.cc holds the table and
// the manual page to each other.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "config/config_syntax.h"

enum class SettingKind {
  kPath,     // a directory, in double quotes
  kText,     // any other text, in double quotes
  kInteger,  // a whole number within Lowest..Highest
  kBoolean,  // TRUE or FALSE
};

struct SettingKey {
  std::string_view Name;
  SettingKind Kind;
  std::int64_t Lowest = 0;
  std::int64_t Highest = 0;
};

inline constexpr SettingKey kSettingKeys[] = {
    {"FAQPATH", SettingKind::kPath},
    {"TMPPATH", SettingKind::kPath},
    {"OUTPATH", SettingKind::kPath},
    {"LASTCHECK", SettingKind::kInteger, 0, 2147483647},
    {"MAKE4DOS", SettingKind::kBoolean},
    {"BUFFERIO", SettingKind::kBoolean},
    {"DELFIRST", SettingKind::kBoolean},
    {"MAKEDIZ", SettingKind::kBoolean},
    {"DOSORT", SettingKind::kBoolean},
    {"LOWSPACE", SettingKind::kBoolean},
    {"LOGFILE", SettingKind::kText},
    {"LOGLEVEL", SettingKind::kInteger, 0, 6},
    {"UNKNOWN", SettingKind::kText},
    {"COMPRESS", SettingKind::kText},
    {"OKVALUE", SettingKind::kInteger, -32768, 32767},
    {"CHILDTIME", SettingKind::kInteger, 0, 2147483647},
    {"MAKETICK", SettingKind::kBoolean},
    {"TICKAREA", SettingKind::kText},
    {"TICKNODE", SettingKind::kText},
    {"TICKPW", SettingKind::kText},
    {"TICKSHA256", SettingKind::kBoolean},
    {"CHARSET", SettingKind::kText},
};

/// The row of `name` (case-blind), or nullptr.
const SettingKey* FindSettingKey(std::string_view name);

/// The known key nearest to `name` in spelling (a letter left out, added,
/// changed or two swapped count one each).
std::string_view NearestSettingKey(std::string_view name);

/// The one of `names` nearest to `name` in spelling, as NearestSettingKey.
std::string_view NearestName(std::string_view name, std::span<const std::string_view> names);

/// True for a FidoNet node address as a TIC file names it: zone:net/node
/// or zone:net/node.point, each a number, nothing around them.
bool IsNodeAddress(std::string_view text);

/// Parses `text` as a whole number (an optional "-" and decimal digits);
/// false when it is not one or does not fit 64 bits.
bool ParseWholeNumber(std::string_view text, std::int64_t* value);

/// The problems of `statements` against the table: an unknown key (with
/// the nearest known one), a key given twice, and a value not of its key's
/// kind or out of its range; and with MAKETICK TRUE, a TICKNODE that is no
/// node address, which every TIC file would carry. In the order of the
/// lines.
std::vector<ConfigProblem> CheckStatements(std::span<const ConfigStatement> statements);
