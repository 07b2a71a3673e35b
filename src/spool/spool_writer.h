// Adding files to a numbered spool so that each appears whole under its
// number or not at all. A file is written in the spool itself (so that the
// link cannot cross file systems) without a name where the file system
// allows (O_TMPFILE), else under a hidden temporary name; the files of a
// batch are put on disk with one sync, and only then is each linked to the
// next free number, in order; a link never replaces an existing entry. A
// crash leaves at most temporaries, which RemoveTemporaries takes away,
// and never a part of a file under a number. A file without a name costs
// the directory one new entry; a temporary costs it three changes (the
// entry made, then moved), each a search of the directory.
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
  /// them, or -1 when the spool cannot be listed (`*listing` then tells
  /// why, when given).
  int RemoveTemporaries(platform::Failure* listing = nullptr);

  /// Writes `text` as a new file without a name, or under a new temporary
  /// name where that cannot be. On an error nothing of it stays.
  platform::Failure Stage(std::string_view text);

  std::size_t StagedCount() const { return staged_.size(); }

  /// Puts the staged files on disk with one sync of the spool's file
  /// system, then links each, in the order staged, to the next number
  /// above the highest there; `*numbers` gets the number of each linked
  /// file, in order. On an error the files not yet linked are removed and
  /// the error is returned; those linked stay, with their numbers in
  /// `*numbers`. Afterwards nothing is staged. No commit may be under way.
  platform::Failure Commit(std::vector<std::int64_t>* numbers);

  /// Commit in two halves, so that the caller stages the next batch while
  /// the disk writes this one: BeginCommit takes the staged files and
  /// begins their sync on a thread of its own; FinishCommit waits for it
  /// and links them as Commit does. Files staged meanwhile wait for the
  /// next commit. An error of BeginCommit removes the files it took.
  platform::Failure BeginCommit();
  bool CommitUnderWay() const { return !syncing_.empty() || sync_.Busy(); }
  /// True when FinishCommit will not wait for the disk.
  bool CommitSynced() const { return sync_.Ended(); }
  platform::Failure FinishCommit(std::vector<std::int64_t>* numbers);

  /// Removes the staged files (not those of a commit under way).
  void Discard();

  /// Numbers below or at `floor` are never given, even when the spool
  /// holds nothing that high any more (its reader has read up to there).
  void SetFloor(std::int64_t floor) { floor_ = floor; }

  const std::string& Directory() const { return directory_; }

 private:
  struct Staged {
    platform::UnnamedFile file;  // open when it has no name yet
    std::string temporary;       // else its temporary's path
  };

  platform::Failure StageNamed(std::string_view text);
  void Drop(std::vector<Staged>* files);
  platform::Failure Link(Staged& staged, std::int64_t* number);
  void NoteWhole(const std::vector<std::int64_t>& numbers);

  platform::Host& host_;
  std::string directory_;
  std::vector<Staged> staged_;
  std::vector<Staged> syncing_;      // taken by BeginCommit
  platform::BackgroundSync sync_;
  std::size_t unnamed_ = 0;          // open files without a name, staged or syncing
  std::size_t most_unnamed_ = 0;     // 0: not yet sized
  bool unnamed_unsupported_ = false;  // by this host or the spool's file system
  std::uint64_t serial_ = 0;
  std::int64_t next_ = 0;  // 0: not yet looked for
  std::int64_t floor_ = 0;
  WholeNumbers whole_;
  bool whole_read_ = false;
};

}  // namespace spool
