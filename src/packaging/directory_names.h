// The names of a group's output directory as one listing found them, kept
// current by what the packer itself makes, renames and removes there. A
// look-up of a name the directory lacks costs the platform a scan of the
// whole directory whenever a name there has a lower-case letter (zip's
// "NEWS.zip" is one), so the packer looks its own names up here and
// hands the platform the spelling it found, or makes a missing name
// exactly as spelled. Listed once as a group's attempt begins and once
// after the hook and the archiver, the children that may have changed the
// directory.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

class DirectoryNames {
 public:
  /// Lists `directory` (ending in the separator) whole: every entry,
  /// hidden ones and directories too, in directory order. The listing's
  /// failure, with nothing known, when it cannot be read to its end.
  platform::Failure List(platform::Host& host, std::string_view directory);

  /// Whether a listing is held.
  bool Listed() const { return listed_; }

  /// The spelling of `name` in the directory, matched as the platform
  /// matches it (the exact spelling first, then the first case-blind one);
  /// empty when none.
  std::string Find(std::string_view name) const;

  /// The entries whose name matches the DOS `pattern`, plain files that
  /// are not hidden (as a search without attributes gives them), in
  /// directory order.
  std::vector<std::string> Files(std::string_view pattern) const;

  /// Every entry, as the listing gave it.
  const std::vector<platform::FindEntry>& Entries() const { return entries_; }

  /// The packer made the plain file `name`, or removed the entry `name`.
  void Added(std::string_view name);
  void Removed(std::string_view name);

 private:
  std::vector<platform::FindEntry> entries_;
  bool listed_ = false;
};
