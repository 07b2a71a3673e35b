// The rule for an article that may still be being written. A news server
// or fetcher may write an article in pieces under its final name (leafnode
// links the file into the group before it copies the body from the
// network; slrnpull appends the bodies it fetched later to their headers),
// and its time of last change moves with every piece. Such a file is held
// back until it has been still for a while.
//
// A writer that goes through this module never shows a piece: each file
// is written under a hidden temporary name and linked to its number
// whole. It notes the numbers it put down that way in the spool
// (WholeNumbers), so that a reader that comes at once (`talvorn-fetch &&
// talvorn`) need not wait for them to settle. Any other number, one that
// PARVOSET moved in or a news server wrote, is held back as before.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/platform.h"

namespace spool {

/// How long after its last change an article counts as still being
/// written. Half a minute outlasts a stalled transfer's pauses of a few
/// seconds and the 2-second stamps of a DOS share, and an article held
/// back only waits for the next night's run.
inline constexpr int kSettlingSeconds = 30;

/// True when `changed` is less than kSettlingSeconds before `start`, or
/// after it (a clock ahead).
bool ChangedLately(const platform::FileTime& changed, const platform::FileTime& start);

/// The hidden file in the spool that holds the numbers put down whole.
inline constexpr std::string_view kWholeNumbersName = ".whole-articles";

/// The last run of numbers that a writer of this module put down whole, one
/// after another with nothing else between them; none when `first` is
/// above `last`.
struct WholeNumbers {
  std::int64_t first = 1;
  std::int64_t last = 0;
  bool Contains(std::int64_t number) const { return number >= first && number <= last; }
  bool operator==(const WholeNumbers&) const = default;
};

/// What `directory`'s record says (ending in the separator); none when it
/// is missing or does not read as two numbers.
WholeNumbers ReadWholeNumbers(platform::Host& host, std::string_view directory);

/// Replaces the record in one step (a temporary written, then put over it).
platform::DosError WriteWholeNumbers(platform::Host& host, std::string_view directory,
                                     const WholeNumbers& numbers);

/// The rule: a file of the spool that changed lately is held back, unless
/// its number is one of `whole`.
bool MayStillBeWritten(std::int64_t number, const platform::FileTime& changed,
                       const platform::FileTime& start, const WholeNumbers& whole);

}  // namespace spool
