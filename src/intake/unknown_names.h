// The unknown list: the archive names that no line of the extract list
// matched, each once with the subject it was first met with, for the
// operator to add to EXTRACT.LST. Its entry lines read like group lines of
// the extract list with the placeholder group 12345678. The list lives in
// the home directory under the name the UNKNOWN setting gives; with UNKNOWN
// empty there is none.
#pragma once

#include <cstddef>
#include <string_view>

#include "run/run_context.h"

/// The archive name is filled with blanks to this width.
inline constexpr std::size_t kUnknownNameWidth = 40;

/// The placeholder group that opens every entry line, with its blank.
inline constexpr std::string_view kUnknownPlaceholder = "12345678 ";

/// Adds the entry for `archive_name` to the run's list unless a line of the list already
/// holds it (a case-blind substring test over whole lines, its header lines
/// included). A missing list is created with its header and rule lines.
/// When the list cannot be written, logs "Cannot write to <UNKNOWN>." at
/// level 1, leaves no part of the entry (nor a list without its header)
/// and returns false, so that the message can be read again next run; true
/// when the name is listed (or UNKNOWN is empty).
bool AddUnknownName(RunContext& context, std::string_view archive_name,
                    std::string_view subject);
