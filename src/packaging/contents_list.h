// A group's contents list, CONTENTS.LST: the head text, the sorted
// contents lines and the tail text, made afresh for every packing attempt.
// The contents lines an attempt took are kept in the work directory under
// a hidden name, out of the archiver's "*.*", so that an attempt that
// fails leaves them for the next one instead of a list that would grow by
// a second head, the same lines and a second tail.
#pragma once

#include <string>
#include <string_view>

#include "common/run_end.h"
#include "platform/platform.h"
#include "run/run_context.h"

/// The hidden name the contents lines of the last packing attempt are kept
/// under in the work directory.
inline constexpr std::string_view kTakenContentsName = ".CONTENTS.$$$";

/// The name CONTENTS.LST is assembled under before it takes the place of
/// the old one; a crashed attempt's is made anew by the next.
inline constexpr std::string_view kContentsListTemporary = "CONTENTS.$LS";

/// Assembles CONTENTS.LST in the work directory of `group`, sorted under the context's
/// settings and logged to its log: the kept lines of an earlier
/// attempt and CONTENTS.$$$ become one CONTENTS.$$$ (a file filed again
/// keeps its newer line), sorted; FAQHEAD.TXT of the home directory, those
/// lines and FAQTAIL.TXT are written whole under a temporary name that then
/// replaces CONTENTS.LST; CONTENTS.$$$ is then kept under the hidden name.
/// With no piece at all there is no CONTENTS.LST. False, with `*reason`,
/// when the list cannot be made as the settings say: the lines cannot be
/// merged, sorted (under DOSORT) or written, or cannot be moved out of the
/// archiver's way ("Couldn't delete CONTENTS.$$$ in <group>"); the lines
/// are not lost then, and the next attempt makes the list afresh.
/// False, with `*end` and nothing more done, when a piece that is there
/// cannot be opened (CannotOpenSource).
bool AssembleContentsList(RunContext& context, std::string_view group, RunEndOrNone* end,
                          std::string* reason);

/// What a directory of TMPPATH is to the packing.
enum class WorkDirectoryKind {
  kWork,           // what filing or a packing attempt leaves: pack it
  kNothingToPack,  // only hidden files and subdirectories (what a packed
                   // group leaves of others' entries): nothing to do
  kNotOurs,        // files, but none that Talvorn makes: leave it alone
};

/// Sorts `work` by one listing of it (hidden entries too): a work
/// directory holds CONTENTS.$$$, the kept lines, CONTENTS.LST or a FAQ
/// file (*.FAQ); one without them but with plain files was not made by
/// Talvorn. The listing's failure when it cannot be read to its end.
platform::Failure ClassifyWorkDirectory(platform::Host& host, const std::string& work,
                                         WorkDirectoryKind* kind);

/// True when ClassifyWorkDirectory finds a work directory in `work`.
bool LooksLikeWorkDirectory(platform::Host& host, const std::string& work);
