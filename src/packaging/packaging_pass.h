// The packaging phase of a run: every work directory under TMPPATH is
// packed into its group's output directory, gets its entries in that
// directory's DESCRIPT.ION and its TIC file, and only then goes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/run_end.h"
#include "intake/extract_list.h"
#include "intake/read_buffer.h"
#include "packaging/description_file.h"
#include "packaging/directory_names.h"
#include "packaging/group_package.h"
#include "run/run_context.h"

/// The names of the subdirectories of TMPPATH without an extension and
/// not beginning with ".", in directory order, listed whole before any is
/// packed (packing removes them), into `*names`; none when TMPPATH is not
/// there. False when TMPPATH cannot be read to its end (`*failure` then
/// tells why, when given).
[[nodiscard]] bool WorkDirectoryNames(RunContext& context, std::vector<std::string>* names,
                                      platform::Failure* failure = nullptr);

/// The output directory, description and TIC values of `group`: OUTPATH,
/// TICKAREA, TICKPW and TICKNODE as EXTRACT.LST changes them for it, into
/// `*entry`, EXTRACT.LST read through the run's `buffer`. Same end of the
/// run as ReadExtractEntry.
[[nodiscard]] RunEndOrNone GroupEntry(RunContext& context, SharedReadBuffer& buffer,
                                      std::string_view group, ExtractEntry* entry);

/// What the packaging phase did.
struct PackSummary {
  int packed = 0;      // archived, announced and their work directories gone
  int failed = 0;      // left in their work directories for a later run
  int left_alone = 0;  // directories of TMPPATH that Talvorn did not make
  std::vector<std::string> output_directories;  // every one written to, once
  RunEndOrNone end;  // the run cannot go on: no later group was packed
};

/// The closing line of a run: "Packed 2 groups, 1 failed, 0 left alone."
std::string PackSummaryLine(const PackSummary& summary);

/// Removals an earlier run left unfinished are finished first, each after
/// what its group's announcement left in the group's output directory
/// (GroupArchiver::FinishAnnounced, then the group's DESCRIPT.ION entries
/// for the newest file of its base name, written at once; a group after a
/// refused settings line is left for a night that can tell its output
/// directory, with a level-1 line). When TMPPATH cannot be listed nothing is packed: a level-1 line with the host's
/// reason, and the run is incomplete. For every work directory (a directory
/// of TMPPATH that Talvorn did not make is left alone, with a level-1 line;
/// one with only hidden files and subdirectories, as a packed group leaves
/// others' entries, is passed over; one that cannot be listed fails): the
/// output directory,
/// description and TIC values from OUTPATH, TICKAREA, TICKPW and TICKNODE
/// as EXTRACT.LST changes them for the group; the output directory made
/// when missing; GroupArchiver::Pack; when the archive was made, under
/// MAKETICK the TIC file's text; when that is written the group is
/// committed (GroupArchiver::Commit: its work directory is taken out, the
/// TIC file takes its place, the old files go), with a level-3 line
/// "Packed <group> into <archive>: <n> files, <bytes> bytes, CRC <crc>".
/// Under MAKE4DOS the entries of the archive and, under MAKETICK as well,
/// of GROUP.TIC ("TIC-file for " and the archive) go into the output
/// directory's DESCRIPT.ION in one replace for all the groups committed
/// into it, at the end of the pass (also when the run ends early), and
/// only then do their work directories go (what others put there stays).
/// A DESCRIPT.ION that cannot be written, or a clean-up not finished,
/// makes the run incomplete, and the next run's sweep finishes it, the
/// entries first. A group whose archive was not made gets no entries and
/// no TIC file; one whose TIC file cannot be written has its archive
/// undone. Either keeps its work directory and marks the run incomplete.
/// When EXTRACT.LST cannot be read or a piece of a CONTENTS.LST cannot be
/// opened, the pass stops there with the end of the run in `end`. The
/// settings, home directory, launcher and log are the context's, and so is
/// the run state marked incomplete; EXTRACT.LST is read through the run's
/// `buffer`.
[[nodiscard]] PackSummary PackAllGroups(RunContext& context, SharedReadBuffer& buffer);

/// The packaging phase's worker behind PackAllGroups: built once with the
/// run's context and the buffer EXTRACT.LST is read through; its steps take
/// the group, its EXTRACT.LST entry and its package.
class GroupPacker {
 public:
  GroupPacker(RunContext& context, SharedReadBuffer& buffer)
      : context_(context), buffer_(buffer), archiver_(context) {}

  /// What PackAllGroups does.
  PackSummary PackAll();

 private:
  // kPackedLeftOver: packed and announced, its removal not finished.
  // kRunEnds: the run cannot go on (PackSummary::end); nothing more is done.
  enum class GroupEnd { kPacked, kPackedLeftOver, kFailed, kLeftAlone, kNothingToPack, kRunEnds };

  // The DESCRIPT.ION entries of the groups announced into one output
  // directory, and the groups whose work directories' removal waits for
  // them to be written.
  struct PendingDescriptions {
    std::string output_directory;
    std::vector<DescriptionEntry> entries;
    std::vector<std::string> archives;  // the archives those entries describe
    std::vector<std::string> removals;
  };

  GroupEnd PackGroup(std::string_view group, PackSummary* summary);
  GroupEnd PackEntry(const ExtractEntry& entry, std::string_view group, PackSummary* summary);
  bool Announce(const ExtractEntry& entry, GroupPackage& package);
  std::vector<DescriptionEntry> DescriptionEntries(const ExtractEntry& entry,
                                                   std::string_view group,
                                                   std::string_view archive,
                                                   const DirectoryNames* names);
  PendingDescriptions& PendingFor(std::string_view output_directory);
  void WriteDescriptions();
  bool RepairDescriptions(const ExtractEntry& entry, std::string_view group);
  bool FinishAnnouncement(std::string_view group, RunEndOrNone* end);

  RunContext& context_;
  SharedReadBuffer& buffer_;
  GroupArchiver archiver_;
  std::vector<PendingDescriptions> pending_;
};
