// What in EXTRACT.LST cannot be taken as the sysop meant it. One set of
// checks serves the run and -Check, in the same words. A group line whose
// group word no directory can carry and a settings line that cannot be
// read are errors: such a line is left out of every look-up (the rest of
// the list is used), and a group after a refused settings line is not
// packed. The other findings only warn.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "config/extract_list_syntax.h"
#include "platform/platform.h"
#include "run/run_context.h"

struct ExtractListFinding {
  int Line = 0;
  bool Error = false;  // else a warning
  std::string Text;
};

/// What CheckExtractList found: the findings, in the order of the list's
/// lines; each group word of a usable line, once; and, when the list
/// cannot be read, the failure that kept it from being read (the findings
/// are then not to be used).
struct ExtractListCheck {
  std::vector<ExtractListFinding> Findings;
  std::vector<std::string> Groups;
  platform::Failure Failure;
};

/// The findings over the whole list in `home_dir`. Errors: group words
/// refused (GroupWordProblem), settings lines refused (ReadListSetting) and
/// a Ctrl-Z with text after it. Warnings: wildcards in patterns, pasted
/// header lines and lines behind a catch-all line; with `deep` also lines
/// that an earlier, shorter pattern shadows and patterns of one group whose
/// FAQs get the same file name. With `settings`, a "%" [PATH=] that grows
/// too long joined to the path in force (OUTPATH before the first) is
/// refused too.
ExtractListCheck CheckExtractList(platform::Host& host, std::string_view home_dir, bool deep,
                                  const RunSettings* settings = nullptr);

/// Logs the findings that are not `deep` at level 1, each on the standard
/// error too, as "EXTRACT.LST:line: text"; a refused line makes the run
/// incomplete. Once per run, before the first look-up.
void ReportExtractListProblems(RunContext& context);
