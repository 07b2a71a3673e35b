// Filing one FAQ posting into its group's work directory, TMPPATH followed
// by the group name. The directory collects the FAQ files NAME.FAQ (the
// message bodies), CONTENTS.$$$ (one contents line per FAQ file), and with
// MAKE4DOS a DESCRIPT.ION, with MAKEDIZ a FILE_ID.DIZ; the packaging pass
// later turns it into one archive.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/run_end.h"
#include "common/short_string.h"
#include "common/text_file.h"
#include "intake/extract_list.h"
#include "intake/faq_names.h"
#include "intake/filing_memory.h"
#include "intake/name_mapping.h"
#include "intake/read_buffer.h"
#include "run/run_context.h"

enum class FileFaqResult : std::uint8_t {
  Filed = 0,
  Ignored = 1,
  NotFiled = 3,  // the FAQ file or an entry could not be written
  Unknown = 255,
};

/// NAME.FAQ for an archive name: the mapped base name, upper-cased. A time
/// name, from `host`'s clock, is one that `check` finds free.
ShortString<12> FaqFileName(platform::Host& host, std::string_view archive_name,
                            TimeNameCheck* check = nullptr);

/// What filing an article of `archive_name` does, decided before anything
/// is written: Unknown when no group line matched (or its group is empty),
/// Ignored for an "!" group, NotFiled when the first line whose pattern
/// begins the name is a refused one (Match.RefusedLine), else Filed into
/// `Group` as `FileName`.
struct FilingDecision {
  FileFaqResult Result = FileFaqResult::Unknown;
  ExtractMatch Match;        // the line that matched, if any
  ShortString<12> FileName;  // NAME.FAQ; empty unless Filed
  RunEndOrNone End;          // the list could not be read: the run ends
};

/// What holds each name in the work directory of `group` (faq_names.h),
/// as the run that `memory` remembers sees it on the context's host.
/// Keeps `context` and `memory` by reference.
FaqNameHolder WorkDirectoryHolder(RunContext& context, FilingMemory& memory,
                                  const std::string& group);

/// Looks `archive_name` up in the extract list and names its FAQ file
/// (the mapped name; ChooseFaqName then gives the name it is filed under).
/// Reads only. Same end of the run as FindExtractGroup, in `End`.
FilingDecision DecideFiling(RunContext& context, SharedReadBuffer& buffer,
                            std::string_view archive_name);

/// The level-1 line for the message `message_file` (of context.message)
/// that the refused line `refused_line` of EXTRACT.LST would match.
std::string RefusedLineHoldBackText(RunContext& context, std::string_view message_file,
                                    int refused_line);

/// Files the message `message_file` (context.message.Path) whose headers
/// ReadMessageHeaders left in context.message, and sets its Group to the
/// group it went into (empty for Unknown and Ignored); what it gives out
/// goes into `memory`, for the later messages of the run. Unknown: no
/// line of the extract list matched; nothing is written. Ignored: an "!"
/// group matched. NotFiled without writing, with RefusedLineHoldBackText
/// logged, when a refused line would match it: it waits in the spool,
/// with every later message, until the line is mended. A FAQ file already in the directory is replaced
/// ("Replaced ..." at level 2) when it holds the same archive name; when it
/// holds another one, the FAQ gets the next free name (ChooseFaqName) and
/// the collision is logged at level 1. The contents and description entries are
/// written once the FAQ file is complete, and only when the directory has
/// none for that name, so an older file's stay and filing again adds none.
/// A time name is never one that a FAQ of this run or a file of the
/// directory has. NotFiled: the FAQ file or an entry could not be written
/// (a full disk, say); a FAQ file cut short is deleted, "Couldn't write
/// <file> from <message>; it is read again next run." is logged at level 1
/// and the message file stays, also under LOWSPACE, which otherwise deletes
/// it once it was ignored or filed.
/// After a message that was not filed, or filed but not deleted, LOWSPACE
/// deletes no filed message for the rest of the run (KeepLaterMessages).
/// Gives the end of the run, in `End`, when the work directory cannot be
/// made (exit code 6), the old FAQ file cannot be deleted (2), EXTRACT.LST
/// cannot be read (2) or the message cannot be opened for the copy (4);
/// nothing more is done then.
struct [[nodiscard]] FilingOutcome {
  FileFaqResult Result = FileFaqResult::Unknown;
  RunEndOrNone End;
};
FilingOutcome FileFaq(RunContext& context, FilingMemory& memory, SharedReadBuffer& buffer,
                      std::string_view message_file);

/// Filing for a run's intake, built with the run's context, what filing
/// remembers and the buffer EXTRACT.LST and the messages are read through;
/// FileFaq is one of its File calls.
class FaqFiler {
 public:
  FaqFiler(RunContext& context, FilingMemory& memory, SharedReadBuffer& buffer)
      : context_(context), memory_(memory), buffer_(buffer) {}

  /// What FileFaq does.
  FilingOutcome File(std::string_view message_file);

 private:
  // The FAQ file a message goes into.
  struct Target {
    std::string group;
    std::string directory;  // the work directory
    ShortString<12> file_name;
    std::string path;  // the directory and the file name
  };
  // Why a FAQ file or its entries could not be written: the failure of
  // the call that failed, and `end` set when the run cannot go on.
  struct Failure {
    platform::Failure reason;
    RunEndOrNone end;
  };
  enum class FaqFileState { kNew, kReplaced, kCannotMake, kRunEnds };

  FilingOutcome FileMessage(std::string_view message_file);
  FilingOutcome FileInto(const FilingDecision& decision, std::string_view message_file);
  FilingOutcome FileAs(const Target& target, std::string_view message_file);
  ShortString<12> ChooseName(const std::string& group, const std::string& directory);
  bool DeleteHandledMessage(std::string_view message_file);
  RunEndOrNone DeleteOldFaq(const Target& target);
  FaqFileState MakeFaqFile(const Target& target, TextWriter* out, Failure* failure);
  bool WriteFaqFile(const Target& target, std::string_view message_file, Failure* failure);
  FilingOutcome NotFiled(const std::string& line);

  RunContext& context_;
  FilingMemory& memory_;
  SharedReadBuffer& buffer_;
};

/// Closes the lists that filing kept open for the run of `memory`
/// (kept_lists.h), as the run must before anything else reads or moves
/// the work directories: the first failure in closing one, which may mean
/// that entries written did not get out.
platform::Failure CloseKeptLists(platform::Host& host, FilingMemory& memory);

/// From now on in the run of `memory`, LOWSPACE deletes no message that was
/// filed: for a message that could not be filed (or read), so that the next
/// run, which reads it again, reads every later one again too and files
/// them in their order, and an older FAQ never replaces a newer one of its
/// name. The run is incomplete.
void KeepLaterMessages(FilingMemory& memory, RunState& run);
