// The range of message numbers a run looks at, from the names of the
// message files in FAQPATH and the number stored by the previous run.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "config/spool_record.h"
#include "platform/platform.h"
#include "run/run_state.h"

class RunLog;

struct MessageRange {
  MessageNumber First = 2147483647;
  MessageNumber Last = 0;
};

/// The lowest and highest number among the names without extension in
/// `faq_path` (a directory ending in the separator), entries of every
/// attribute but directories; a name that is not a number counts as 0. An
/// empty directory gives First 2147483647 and Last 0. One pass over the
/// listing, no look-up per entry.
MessageRange ScanMessageNumbers(platform::Host& host, std::string_view faq_path);

/// The numbers of the range scan's listing, for walking a sparse range.
struct ListedNumbers {
  /// False when the scan stopped keeping them (see ScanMessageNumbers).
  bool Complete = true;
  /// The directory could not be listed, or its listing broke off: the
  /// range seen is no range of the spool. The listing's failure.
  bool Failed = false;
  platform::Failure Failure;
  /// Ascending, each once.
  std::vector<MessageNumber> Numbers;
  /// The same numbers as bits (see NumberBitmap), and those of directories
  /// under such names with them: every name the message loop would open
  /// and find. Unknown when too sparse a listing dropped it.
  NumberBitmap Present;
};

/// The same scan, which also gives in `*listed` the numbers whose message
/// file the listing showed under exactly the name the message loop opens
/// (IntToText of the number): 4 bytes an entry. Past 16384 of them, once
/// they fill more than a quarter of the range seen so far, the scan drops
/// them (Complete false): such a range is walked number by number, trying
/// only those that Present shows, at an eighth of a byte for each number
/// of the range.
MessageRange ScanMessageNumbers(platform::Host& host, std::string_view faq_path,
                                ListedNumbers* listed);

/// True when the range holds many more numbers than `listed` entries, so
/// that walking `listed` is much cheaper than trying every number (a first
/// run or a rescan of a server whose numbers are high and sparse).
bool IsSparseRange(MessageNumber first, MessageNumber last, std::size_t listed);

/// The numbers of `listed` (ascending) from `first` to `last`.
std::vector<MessageNumber> ListedInRange(const std::vector<MessageNumber>& listed,
                                         MessageNumber first, MessageNumber last);

/// Without a rescan the range starts after `last_check` when the lowest
/// number present is not above it. No number follows 2147483647: the range
/// then starts there, rather than wrapping round to the most negative one.
MessageRange RangeAfterLastCheck(MessageRange present, MessageNumber last_check,
                                 bool rescan);

/// Sets the range of `run` (FirstMessage, LastMessage, SparseRange,
/// ListedMessages and the spool's numbers) from one listing of
/// settings.FaqPath and settings.LastCheck, forcing run.Rescan under
/// LOWSPACE. A spool whose highest article is below LASTCHECK lost its
/// newest articles (expired, cancelled): LastMessage stays LASTCHECK and
/// nothing is read again. The spool is read from its lowest article
/// (run.Rescan and run.Renumbered, with a level-1 line naming why) only
/// when `record`, the previous run's, shows that the highest article at or
/// below LASTCHECK is not one that run knew at that number. Without a
/// record that fits, nothing is read again either, and a level-1 line says
/// so when the highest article is below LASTCHECK. run.HeldBackBefore is
/// the record's held-back article. A spool that cannot be listed is logged
/// at level 1 (and so on stderr): no message is read, LastMessage is
/// LASTCHECK as it was, and run.SpoolUnlisted and run.Incomplete are set.
void FindMessageRange(platform::Host& host, const RunSettings& settings, RunState& run,
                      RunLog& log, const SpoolRecord& record);

/// The same without a record of the previous run.
void FindMessageRange(platform::Host& host, const RunSettings& settings, RunState& run,
                      RunLog& log);

/// True when `record` can tell of the spool at `last_check`: it was stored
/// with that LASTCHECK or a higher one (a run whose configuration could not
/// be written back after its record was).
bool RecordFitsLastCheck(const SpoolRecord& record, MessageNumber last_check);

/// The record a run stores with `last_check` as the new LASTCHECK: every
/// article of the spool at or below it (those the previous `record` knew
/// kept from it when it fits and the run was no rescan, the others looked
/// at now, Message-ID and all) and run.HeldBack. None when the spool could
/// not be listed and `record` does not fit.
std::optional<SpoolRecord> RecordForLastCheck(platform::Host& host, const RunSettings& settings,
                                              const RunState& run, const SpoolRecord& record,
                                              MessageNumber last_check);
