// The report of -Report: what a run would file and pack, shown on the
// console as tab-separated records while no file is written. The decisions
// come from the code of a real run; only the writing is left out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/settings.h"
#include "intake/filing_memory.h"
#include "intake/read_buffer.h"
#include "run/run_context.h"

/// A value as a report field: each control character c as "^" and the
/// character c xor 64 (a tab as "^I"), so that tabs only separate fields;
/// an empty value as "-".
std::string ReportField(std::string_view value);

/// A "range" record, then one "article" record per message file of the
/// range of context.run: what filing it would do. FAQ postings are counted
/// in context.run.HandledCount. Returns the groups the articles would be
/// filed into, in the order first met. The run's filing `memory` tells
/// what is taken; the files are read through `buffer`.
std::vector<std::string> ReportArticles(RunContext& context, FilingMemory& memory,
                                        SharedReadBuffer& buffer);

/// The records of every group the packaging pass would pack: the work
/// directories under TMPPATH, then those of `filed_groups` not among them;
/// each with its output directory, the hook's and the archiver's command
/// lines and, under MAKETICK (of context.settings), the TIC file's lines without
/// the CRC line. EXTRACT.LST is read through the run's `buffer`.
void ReportGroups(RunContext& context, SharedReadBuffer& buffer,
                  const std::vector<std::string>& filed_groups);
