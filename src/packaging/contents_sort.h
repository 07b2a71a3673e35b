// Sorting a group's contents lines (CONTENTS.$$$) in place before they go
// into its CONTENTS.LST, inside one fixed area taken from the heap.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "config/settings.h"
#include "run/run_context.h"
#include "runlog/run_log.h"

/// The sort area: 50 slots of 256 bytes, one line each, taken from the
/// heap; the lines are held whole beside it.
inline constexpr std::size_t kSortSlots = 50;
inline constexpr std::size_t kSortSlotSize = 256;
inline constexpr std::size_t kSortAreaSize = kSortSlots * kSortSlotSize;

/// Sorts the lines of the contents file `path` (taken whole) by
/// their bytes, unsigned, when DOSORT is on: empty lines are dropped, each
/// line is kept whole, nothing behind a Ctrl-Z is kept, and every
/// line ends with CR LF. The file stays byte for byte as it was when it
/// holds fewer than two or more than 49 non-empty lines, when it cannot be
/// read, and when the sorted lines cannot all be written (they are written
/// under a temporary name that replaces the file only when complete).
/// When the 12800-byte area cannot be had, "Not enough memory for sort." is
/// logged at level 1 and DOSORT is switched off in the context's settings for the rest
/// of the run.
/// False, with its level-1 line, when DOSORT asks for a sort that cannot
/// be done: "Cannot find file to sort." (not opened), "Error reading
/// CONTENTS.$$$ from disk for sort." (not read to its end) or "Error
/// writing CONTENTS.$$$ to disk after sort."; a list made from the file
/// then would not be sorted as the settings say. True otherwise, the
/// file left as it is by the rules above included.
[[nodiscard]] bool SortContentsFile(RunContext& context, std::string_view path);

/// The name the sorted lines are written under before they replace
/// `path`: the same directory and name with the extension "$$S".
std::string SortedTemporaryName(std::string_view path);
