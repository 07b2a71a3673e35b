// Which FAQ a FAQ file of a work directory holds, and the name a FAQ gets
// when the name it maps to holds another one.
//
// Different archive names can map to one file name (food/chocolate/faq and
// games/videoarcade/faq both give FAQ.FAQ). A FAQ file is replaced only by
// a newer version of the same archive name; a FAQ of another archive name
// gets the next free name: the base name with its end given up for "~"
// and 1, 2, ... 999 (FAQ~1.FAQ, FAQ~2.FAQ; MESCHE~1.FAQ, MESCH~10.FAQ),
// the first one that is free or already holds this archive name. The "~"
// keeps such a name apart from the mapped names of a multi-part FAQ
// (PART1~1 is no PART11). The run, -Report and
// -Check all use this rule.
//
// The archive name each FAQ file holds is recorded beside the work
// directory, in TMPPATH/GROUP.NAM (one line per file: its name, a blank and
// the archive name), so that the record is never packed with the group and
// outlives the run; it is started afresh with each new work directory. A
// FAQ file without a line (made before the record existed, or by a run
// that crashed before writing it) counts as holding the archive name that
// comes to it, so it is replaced as before.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "common/short_string.h"
#include "config/settings.h"
#include "intake/kept_lists.h"
#include "platform/platform.h"
#include "run/run_context.h"

/// The record of `group`'s work directory: TMPPATH, the group and ".NAM".
std::string FaqNamesPath(const RunSettings& settings, std::string_view group);

/// The records as one run knows them. Each is read once a run, as a group
/// of many FAQs would read its whole record again for every one of them;
/// a fresh object knows none, as a second run in one process must. Each
/// call reads and writes the records on the `host` it is handed.
class FaqNameRecords {
 public:
  /// Deletes the record of `group`: its work directory is made anew.
  void Forget(RunContext& context, std::string_view group);

  /// The archive name recorded for `file_name` in `group` (the last line
  /// for it); empty when none or the record cannot be read.
  std::string RecordedArchiveName(RunContext& context, std::string_view group,
                                  std::string_view file_name);

  /// Deletes the records whose work directory is gone (packed) or holds no
  /// plain file (what a packed group leaves of others' entries), so that
  /// TMPPATH keeps nothing of a group that is done. False, with
  /// `*failure` naming the call that failed and the host's reason, when
  /// one cannot be listed or deleted; the next run tries again.
  [[nodiscard]] bool ForgetPackedGroups(RunContext& context, std::string* failure);

  /// Adds the line of `file_name` and `archive_name` to `group`'s record,
  /// which stays open for the next one (kept_lists.h). The failure when it
  /// cannot be written.
  platform::Failure RecordArchiveName(RunContext& context, std::string_view group,
                                      std::string_view file_name, std::string_view archive_name);

  /// Closes the records kept open; the first failure in closing one.
  platform::Failure CloseRecords(platform::Host& host) { return kept_.CloseAll(host); }

 private:
  using Record = std::map<std::string, std::string>;  // upper-cased file name: archive name

  const Record& Loaded(platform::Host& host, const std::string& path);

  std::map<std::string, Record> records_;  // by path
  KeptLists kept_;                         // the records appended to
};

/// What holds `file_name` where the FAQ goes: nothing (std::nullopt), a FAQ
/// whose archive name is known, or one whose archive name is not (empty).
using FaqNameHolder = std::function<std::optional<std::string>(std::string_view file_name)>;

struct FaqNameChoice {
  ShortString<12> Name;      // the name the FAQ is filed under
  bool Replaces = false;     // Name holds an older version of the same FAQ
  bool Moved = false;        // Name is not the mapped name: that holds another FAQ
  std::string MappedHolder;  // the archive name the mapped name holds, when Moved
};

/// The name a FAQ of `archive_name` whose mapped name is `mapped`
/// (NAME.FAQ) is filed under, by the rule above.
FaqNameChoice ChooseFaqName(const ShortString<12>& mapped, std::string_view archive_name,
                            const FaqNameHolder& holder);

/// The `n`-th other name for `mapped` (1 to 999): its base cut to leave
/// room for "~" and the digits of `n`, then those, then ".FAQ".
ShortString<12> NumberedFaqName(const ShortString<12>& mapped, int n);
