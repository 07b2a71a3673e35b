// The lists filing adds a line to for every FAQ -- a work directory's
// DESCRIPT.ION and CONTENTS.$$$, a group's record of archive names -- kept
// open for the run once they are first used. A group of many FAQs would
// otherwise open each list again for every FAQ, read it whole to see
// whether the FAQ's entry is there and read its last 128 bytes back for a
// Ctrl-Z. Kept, a list is read once, when it is first opened (its lines,
// and its end cut before a Ctrl-Z there), and every later entry costs one
// write. Only one run works in a home at a time, and nothing else writes
// its lists during the run, so what it read and wrote is what they hold.
//
// The lines go out as AppendDescription writes them: the first 128 bytes
// of a line in one write (the DOS writer's buffer), the rest in another,
// and a line whose write fails is cut off again, so that no part of it
// runs into the next one.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "platform/platform.h"

class KeptLists {
 public:
  KeptLists() = default;
  KeptLists(KeptLists&&) = default;
  KeptLists& operator=(KeptLists&&) = default;

  /// Whether a line of `list` begins with `key` and a blank, case-blind
  /// (the name column of a description line); a missing list has none.
  /// `*unreadable` is the failure of a list that cannot be read.
  bool HasEntry(platform::Host& host, const std::string& list, std::string_view key,
                platform::Failure* unreadable);

  /// Adds the line `name` + " " + `description` to `list`, creating it
  /// when missing; the failure when the line is not in the list.
  platform::Failure Add(platform::Host& host, const std::string& list, std::string_view name,
                        std::string_view description);

  /// Closes the lists in `directory` (a path without the separator after
  /// it), which are then read afresh at their next use: the directory may
  /// not be the one they were read from.
  void CloseIn(platform::Host& host, std::string_view directory);

  /// Closes `list`, as CloseIn does.
  void Close(platform::Host& host, const std::string& list);

  /// Closes every list: the first failure met in closing one, now or when
  /// one was closed earlier to keep the number of open files down (data
  /// that may not have got out).
  platform::Failure CloseAll(platform::Host& host);

 private:
  struct List {
    platform::HeldFile file;
    std::set<std::string> lines;  // upper-cased, as a reader of the list sees them
    bool hidden = false;          // a Ctrl-Z before the end hides what is added
    std::string open_line;        // a last line without its line end, which the next runs on
    std::uint64_t used = 0;       // when it was last used, for closing the oldest
  };

  // The kept `list`, opened and read when it is not yet; nullptr, with
  // `*failure`, when it cannot be (a file that cannot be opened for writing
  // is left to the callers' plain reading and appending).
  List* Opened(platform::Host& host, const std::string& list, platform::Failure* failure);
  void CloseList(platform::Host& host, std::map<std::string, List>::iterator at);

  std::map<std::string, List> lists_;  // by path
  std::uint64_t uses_ = 0;
  platform::Failure close_failure_;
};
