// What a run remembers of the spool for the next one, in a small file
// beside the configuration (TALVORN.SPL for TALVORN.CFG): the LASTCHECK it
// stored, every article at or below it by number, Message-ID and file
// identity, and the article it held back with the count of runs in a row
// that held it back. With it the next run tells articles that vanished
// (expired, cancelled: nothing to read again) from a spool that was
// renumbered (read from the bottom), and gives up an article that never
// becomes readable.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/short_string.h"
#include "platform/platform.h"
#include "run/run_state.h"

class RunLog;

/// One article as a run met it.
struct RecordedArticle {
  /// False when the article was listed but its file could not be looked
  /// at: it was there, and whatever is at its number later counts as it.
  bool Known = false;
  platform::FileStatus Status;
  /// Empty when it has none or its headers could not be read.
  std::string MessageId;
};

struct SpoolRecord {
  /// A record was read (false: none, or not one of ours).
  bool Loaded = false;
  /// A file of the record's name is there that is no record: it is the
  /// sysop's and is never written over.
  bool Foreign = false;
  MessageNumber LastCheck = 0;
  /// Every article at or below LastCheck when it was stored.
  std::map<MessageNumber, RecordedArticle> Articles;
  /// The article the run held back (0 runs: none), and how many runs in a
  /// row held it back.
  MessageNumber HeldBack = 0;
  int HeldBackRuns = 0;
};

/// The record's file name for `cfg_name`: its base with ".SPL".
ShortString<12> SpoolRecordName(std::string_view cfg_name);

/// The name the record is written under before it replaces the old one.
ShortString<12> SpoolRecordTemporaryName(std::string_view cfg_name);

/// The record in `home_dir` (ending in the separator) for `cfg_name`. Not
/// Loaded when it is missing, cannot be read, or does not read as one.
SpoolRecord ReadSpoolRecord(platform::Host& host, std::string_view home_dir,
                            std::string_view cfg_name);

/// Writes `record` under a temporary name, syncs it and puts it in place of
/// the old one in one step, so that a crash leaves the old record or the
/// new one. False, with a level-1 line naming the file and the reason,
/// when it is not stored.
[[nodiscard]] bool WriteSpoolRecord(platform::Host& host, std::string_view home_dir,
                                    std::string_view cfg_name, const SpoolRecord& record,
                                    RunLog& log);

/// The file identity of the article at `path` and, when `with_message_id`,
/// its Message-ID. Not Known when its file cannot be looked at or read;
/// `*missing` (when given) tells that it is not there at all.
RecordedArticle IdentifyArticle(platform::Host& host, std::string_view path,
                                bool with_message_id, bool* missing = nullptr);

/// The Message-ID header of the article at `path` (its header lines only,
/// the first 64 KiB at most); empty when it has none, nothing when it
/// cannot be read.
std::optional<std::string> ReadMessageId(platform::Host& host, std::string_view path);

/// Why the article at `path` now is not the one `recorded` ("its
/// Message-ID is ..."); nothing when it is: the same file, or (when the
/// file is another, a spool restored from a backup) the same Message-ID.
/// An article recorded as not Known counts as the same, and so does one
/// that cannot be looked at or read now: what cannot be seen is no sign
/// of a renumbering.
std::optional<std::string> OtherArticle(platform::Host& host, const RecordedArticle& recorded,
                                        std::string_view path);
