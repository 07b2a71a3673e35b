// What the platform knows of directories' names: that one holds no name
// with a lower-case letter, so that an upper-case name missing as spelled
// is missing in every spelling and needs no scan of the directory; and the
// spelling the last scan found for a name. The knowledge is tied to the
// directory's modification and status change times, so that a change made
// by anyone else drops it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace platform::internal {

/// The state of a directory that what is known of its names is tied to:
/// its identity, modification time and status change time (which no
/// program can set back: any change of an entry moves it to the clock's
/// time). `valid` is false when it cannot be read.
struct DirectoryStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  std::int64_t change_seconds = 0;
  std::int64_t change_nanoseconds = 0;
  bool valid = false;
  bool operator==(const DirectoryStamp&) const = default;
};
DirectoryStamp StampOf(const std::string& directory);

/// The clock AfterChild takes a child's start by.
std::int64_t ChildStartClock();

/// True when `name` holds a letter from "a" to "z".
bool HasLowerCaseLetter(std::string_view name);

class NameCache {
 public:
  /// True when `directory` (a full host path) is known to hold no name
  /// with a lower-case letter and its stamp, `now`, has not changed since
  /// that was learnt, so that an upper-case name missing as spelled is
  /// missing in every spelling.
  bool HoldsNoLowerCaseNames(const std::string& directory, const DirectoryStamp& now);

  /// Records what a listing of the whole of `directory`, begun at
  /// `stamp`, found.
  void RememberListing(const std::string& directory, const DirectoryStamp& stamp,
                       bool lower_case_seen);

  /// The spelling `found` that a scan of `directory`, begun at `stamp`,
  /// found for `leaf`; recalled while the directory's stamp is still `now`
  /// and the platform has changed nothing in it since. Nothing otherwise.
  std::optional<std::string> RecallMatch(const std::string& directory, const DirectoryStamp& now,
                                         std::string_view leaf) const;
  void RememberMatch(const std::string& directory, const DirectoryStamp& stamp,
                     std::string_view leaf, const std::string& found);

  /// Bracket every change the platform itself makes to the entries of the
  /// directory that holds `path` (creating or removing the entry `path`):
  /// before it, what is known is dropped if someone else changed the
  /// directory (a look-up that has just checked it makes this needless);
  /// after it, the knowledge is kept with the new stamp, or
  /// dropped when the change `added` the name and it holds a lower-case
  /// letter.
  void BeforeOwnChange(std::string_view path);
  void AfterOwnChange(std::string_view path, bool added);

  /// Drops all that is known.
  void Forget();

  /// The machine calls it after every child program, which began at
  /// `started` (nanoseconds of the host's real-time clock): a child may
  /// change any directory, and set its modification time back as an
  /// unpacker does. What is known of a directory is kept only when the
  /// child cannot have changed it unseen: its stamp's status change time
  /// lies a margin before the child began (longer than a tick of the
  /// clock that stamps it, or two seconds where the stamps hold whole
  /// seconds, as on a DOS file system), and the platform changed nothing in
  /// it within that margin either (a network file system stamps by another
  /// clock). A change by the child then moves the status change time, and
  /// the check of the stamp at the next use drops the knowledge. All else
  /// is dropped.
  void AfterChild(std::int64_t started);

 private:
  void ForgetMatchIn(std::string_view directory);

  // One entry per directory listed whole: a handful in a run.
  std::map<std::string, DirectoryStamp> known_;
  // The clock at the platform's last change in each directory it changed,
  // known or not (it may be listed after the change).
  std::map<std::string, std::int64_t> own_changes_;

  // The last name a scan found under another spelling: a program is
  // looked up twice as it is started (its kind, then its path), in a
  // directory such as /usr/bin whose lower-case names no other knowledge
  // spares a scan.
  struct Match {
    std::string directory;
    std::string leaf;   // as looked for
    std::string found;  // as the directory has it
    DirectoryStamp stamp;
  };
  Match last_match_;
};

}  // namespace platform::internal
