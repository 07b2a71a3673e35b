// What a path names, in its canonical full form, and the directory a swap
// file goes to. On this host a full path is the host's absolute path with
// "/" between components and a closing "/" for a directory; there are no
// drives, and a device error never stops the run with a prompt.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/short_string.h"
#include "platform/platform.h"

// Flag bits of a non-negative AnalysePath result.
inline constexpr std::uint16_t kPathWildcard = 0x0001;      // "*" or "?" in the name
inline constexpr std::uint16_t kPathExtension = 0x0002;
inline constexpr std::uint16_t kPathName = 0x0004;
inline constexpr std::uint16_t kPathDirectoryPart = 0x0008;
inline constexpr std::uint16_t kPathDrive = 0x0010;         // never set here
inline constexpr std::uint16_t kPathExistingFile = 0x0020;
// The attributes of what was found, shifted left by 8.
inline constexpr std::uint16_t kPathReadOnly = 0x0100;
inline constexpr std::uint16_t kPathHidden = 0x0200;
inline constexpr std::uint16_t kPathIsDirectory = 0x1000;
inline constexpr std::uint16_t kPathArchive = 0x2000;

/// Analyses `path` (leading blanks ignored) and gives its full form in
/// `*full_path`: the flags above, or a negative error with the full path
/// empty: -2 the directory does not exist (or its attributes cannot be
/// read), -3 a dot name followed by other characters ("..x"), -5 the
/// directory part with any dot reference is longer than 66 characters, or
/// the full path does not fit in a text. A trailing "." or ".." is resolved
/// as a directory, and every further dot goes one more level up ("..."
/// is the grandparent). A name that names an existing directory makes the
/// full path that directory. No component is cut to 8.3. (-1, -4 and -6,
/// an unreadable current directory, a bad drive letter and a critical
/// error, cannot arise on this host.)
std::int16_t AnalysePath(platform::Host& host, std::string_view path, Text* full_path);

/// The first of TMP, TEMP, the current directory and the root (each cut to
/// 81 characters, empty ones skipped) that AnalysePath finds to be a
/// directory the owner may write to and whose full path fits: true, with
/// that full path in `*directory`; false when none qualifies.
bool ChooseSwapDirectory(platform::Host& host, ShortString<81>* directory);
