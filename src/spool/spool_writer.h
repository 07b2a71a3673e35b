// Adding files to a numbered spool so that each appears whole under its
// number or not at all. A file is written under a hidden temporary name in
// the spool itself (so that the link cannot cross file systems), the
// temporaries of a batch are put on disk with one sync, and only then is
// each linked to the next free number, in order; a link never replaces an
// existing entry. A crash leaves temporaries, which RemoveTemporaries
// takes away, and never a part of a file under a number.
//
// The caller holds the spool lock (spool_lock.h) for as long as it writes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "spool/hold_back.h"

namespace spool {

/// The prefix of the temporaries' names: hidden, and never a number.
inline constexpr std::string_view kTemporaryPrefix = ".incoming-";

class SpoolWriter {
 public:
  /// A writer for `directory` (a full path ending in the separator).
  SpoolWriter(platform::Host& host, std::string directory);
  ~SpoolWriter();
  SpoolWriter(const SpoolWriter&) = delete;
  SpoolWriter& operator=(const SpoolWriter&) = delete;

  /// Removes every temporary a writer left in the spool; the number of
  /// them, or -1 when the spool cannot be listed (LastError).
  int RemoveTemporaries();

  /// Writes `text` under a new temporary name. On an error nothing of it
  /// stays.
  platform::DosError Stage(std::string_view text);

  std::size_t StagedCount() const { return staged_.size(); }

  /// Puts the staged files on disk with one sync of the spool's file
  /// system, then links each, in the order staged, to the next number
  /// above the highest there; `*numbers` gets the number of each linked
  /// file, in order. On an error the files not yet linked are removed and
  /// the error is returned; those linked stay, with their numbers in
  /// `*numbers`. Afterwards nothing is staged.
  platform::DosError Commit(std::vector<std::int64_t>* numbers);

  /// Removes the staged files.
  void Discard();

  /// Numbers below or at `floor` are never given, even when the spool
  /// holds nothing that high any more (its reader has read up to there).
  void SetFloor(std::int64_t floor) { floor_ = floor; }

  const std::string& Directory() const { return directory_; }

 private:
  platform::DosError Link(const std::string& temporary, std::int64_t* number);
  void NoteWhole(const std::vector<std::int64_t>& numbers);

  platform::Host& host_;
  std::string directory_;
  std::vector<std::string> staged_;
  std::uint64_t serial_ = 0;
  std::int64_t next_ = 0;  // 0: not yet looked for
  std::int64_t floor_ = 0;
  WholeNumbers whole_;
  bool whole_read_ = false;
};

}  // namespace spool
