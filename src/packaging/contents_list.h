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
#include "config/run_context.h"

/// The hidden name the contents lines of the last packing attempt are kept
/// under in the work directory.
inline constexpr std::string_view kTakenContentsName = ".CONTENTS.$$$";

/// The name CONTENTS.LST is assembled under before it takes the place of
/// the old one; a crashed attempt's is made anew by the next.
inline constexpr std::string_view kContentsListTemporary = "CONTENTS.$LS";

/// Assembles `work`/CONTENTS.LST for `group`, sorted under the context's
/// settings and logged to its log: the kept lines of an earlier
/// attempt and CONTENTS.$$$ become one CONTENTS.$$$ (a file filed again
/// keeps its newer line), sorted; FAQHEAD.TXT of the home directory, those
/// lines and FAQTAIL.TXT are written whole under a temporary name that then
/// replaces CONTENTS.LST; CONTENTS.$$$ is then kept under the hidden name.
/// With no piece at all there is no CONTENTS.LST. False, with a level-1
/// line, when the list cannot be made; the lines are not lost then.
/// "Couldn't delete CONTENTS.$$$ in <group>" when the lines cannot be
/// moved out of the archiver's way; that does not stop the packing.
/// False, with `*end` and nothing more done, when a piece that is there
/// cannot be opened (CannotOpenSource).
bool AssembleContentsList(RunContext& context, std::string_view group, const std::string& work,
                          RunEndOrNone* end);

/// True when `work` holds what FAQ filing or an earlier packing attempt
/// leaves in a work directory: CONTENTS.$$$, the kept lines, CONTENTS.LST
/// or a FAQ file (*.FAQ). A directory without any of them was not made by
/// Talvorn.
bool LooksLikeWorkDirectory(platform::Host& host, const std::string& work);
