// Checking the extract list's lines.
#include "intake/extract_list_check.h"

#include <algorithm>
#include <map>

#include "common/shown_text.h"
#include "common/text.h"
#include "common/text_file.h"
#include "config/extract_list_syntax.h"
#include "intake/faq_filing.h"
#include "platform/platform.h"
#include "runlog/run_log.h"

namespace {

constexpr char kCtrlZ = 0x1A;

struct GroupLine {
  int Line = 0;
  std::string Group;
  std::string Pattern;
};

// Nothing a look-up can tell from a clock: a time name is never the same
// twice, so patterns whose FAQs would get one are not compared.
class NoTimeNames : public TimeNameCheck {
 public:
  bool Taken(std::string_view) override {
    used = true;
    return false;
  }
  bool used = false;
};

// The line of the first Ctrl-Z in the list at `path` that has anything
// but blanks and line ends after it, into `*line` (0 for none): the text
// reader ends the list at a Ctrl-Z, so what follows one is never read.
// The failure when the list cannot be read.
platform::Failure FindCtrlZWithTextAfter(platform::Host& host, const std::string& path,
                                         int* line) {
  *line = 0;
  platform::FileHandle file;
  if (platform::Failure failure = platform::OpenFile(host, path, platform::Access::kRead, &file,
                                                     platform::Sharing::kDenyNone); failure.failed()) {
    return failure;
  }
  char block[4096];
  std::size_t got = 0;
  int number = 1;
  bool after_cr = false;
  int ctrl_z_line = 0;
  platform::Failure error;
  while (*line == 0 &&
         !(error = platform::ReadFile(host, file, block, sizeof block, &got)).failed() &&
         got > 0) {
    for (std::size_t i = 0; i < got && *line == 0; ++i) {
      char c = block[i];
      if (ctrl_z_line > 0) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != kCtrlZ) *line = ctrl_z_line;
      } else if (c == kCtrlZ) {
        ctrl_z_line = number;
      } else if (c == '\r' || (c == '\n' && !after_cr)) {
        ++number;
      }
      after_cr = c == '\r';
    }
  }
  platform::CloseFile(host, &file);
  return error;
}

}  // namespace

ExtractListCheck CheckExtractList(platform::Host& host, std::string_view home_dir, bool deep,
                                  const RunSettings* settings) {
  ExtractListCheck check;
  std::vector<ExtractListFinding>* findings = &check.Findings;
  std::vector<std::string>* groups = &check.Groups;
  // The values in force at each line, as a group after it gets them.
  ExtractEntry in_force;
  if (settings != nullptr) in_force = GroupDefaults(*settings);
  TextReader reader(host);
  check.Failure = reader.Open(ExtractListPath(home_dir));
  if (check.Failure.failed()) return check;
  std::vector<GroupLine> earlier;
  std::map<std::string, std::pair<int, std::string>> names;  // group/name: line, pattern
  ListLines<std::string> lines(reader);
  while (lines.Next()) {
    int number = lines.Number();
    std::string_view body = lines.Body();
    ListLineKind kind = lines.Kind();
    if (kind == ListLineKind::kEmpty || kind == ListLineKind::kComment) continue;
    if (kind == ListLineKind::kSettings) {
      ListSetting setting = ReadListSetting(body);
      if (setting.Problem.empty() && settings != nullptr) {
        setting.Problem = ApplyListSetting(body, number, &in_force);
      }
      if (!setting.Problem.empty()) {
        findings->push_back({number, true,
                             setting.Problem +
                                 "; the line is not used, and no group whose first line "
                                 "follows it is packed until it is mended"});
      } else if (deep && setting.Key == ListSettingKey::kTickPw &&
                 SkipBlanksAndTabs(setting.Value).empty()) {
        findings->push_back({number, false,
                             "[TICKPW=] gives no password: the TIC files of the groups after "
                             "it have no Pw line, and a TIC processor that expects one "
                             "refuses them"});
      }
      continue;
    }
    if (IsUnknownListHeader(body)) {
      findings->push_back({number, false,
                           "a line of the unknown-names list's header is skipped; "
                           "expected a group line GROUP PATTERN DESCRIPTION"});
      continue;
    }
    std::string_view rest = body;
    std::string group(TakeListWord(&rest, true).view());
    std::string pattern(TakeListWord(&rest, true).view());
    if (group.empty() || group[0] != '!') {
      std::string problem = GroupWordProblem(group);
      if (!problem.empty()) {
        findings->push_back({number, true, problem + "; the line is not used"});
        continue;
      }
    }
    if (pattern.find_first_of("*?") != std::string::npos) {
      findings->push_back({number, false,
                           "the pattern " + ShownText(pattern) +
                               " holds a wildcard, but patterns are prefixes: it matches "
                               "only names that begin with these very characters"});
    }
    if (!group.empty() && group[0] != '!' &&
        std::find(groups->begin(), groups->end(), group) == groups->end()) {
      groups->push_back(group);
    }
    // A line behind a catch-all is dead whatever its pattern, and every
    // run says so; a line behind a shorter pattern of its own kind is
    // only -Check's to show.
    for (const GroupLine& before : earlier) {
      if (!pattern.starts_with(before.Pattern) || (!deep && !before.Pattern.empty())) continue;
      findings->push_back(
          {number, false,
           "this line never matches: line " + std::to_string(before.Line) +
               (before.Pattern.empty() ? " matches every name"
                                       : " matches every name that begins with " +
                                             ShownText(before.Pattern))});
      break;
    }
    earlier.push_back({number, group, pattern});
    if (!deep) continue;
    std::size_t slash = pattern.rfind('/');
    bool prefix_only = pattern.empty() || slash == pattern.size() - 1;
    if (group.empty() || group[0] == '!' || prefix_only) continue;
    NoTimeNames clock;
    std::string file_name(FaqFileName(host, pattern, &clock).view());
    if (clock.used) continue;
    auto [at, fresh] = names.try_emplace(group + "/" + file_name, number, pattern);
    if (!fresh) {
      findings->push_back({number, false,
                           "the FAQs of " + ShownText(pattern) + " and of " +
                               ShownText(at->second.second) + " (line " +
                               std::to_string(at->second.first) +
                               ") map to the same file name " + ShownText(file_name) +
                               " in group " + ShownText(group)});
    }
  }
  check.Failure = reader.FirstFailure();
  reader.Close();
  if (check.Failure.failed()) return check;
  int ctrl_z_line = 0;
  check.Failure = FindCtrlZWithTextAfter(host, ExtractListPath(home_dir), &ctrl_z_line);
  if (check.Failure.failed()) return check;
  if (ctrl_z_line > 0) {
    findings->push_back({ctrl_z_line, true,
                         "a Ctrl-Z <0x1A> ends the list here, but text follows it; the lines "
                         "after it are not used: expected only blanks and line ends after a "
                         "Ctrl-Z"});
    std::stable_sort(findings->begin(), findings->end(),
                     [](const ExtractListFinding& a, const ExtractListFinding& b) {
                       return a.Line < b.Line;
                     });
  }
  return check;
}

void ReportExtractListProblems(RunContext& context) {
  ExtractListCheck check = CheckExtractList(context.host, context.run.HomeDir, false,
                                            &context.settings);
  for (const ExtractListFinding& finding : check.Findings) {
    std::string text = ExtractListPath(context.run.HomeDir) + ":" +
                       std::to_string(finding.Line) + ": " + finding.Text;
    context.log.LogLine(1, text);  // and so on standard error
    if (finding.Error) context.run.Incomplete = true;
  }
}
