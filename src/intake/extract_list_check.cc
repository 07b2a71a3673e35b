// Checking the extract list's lines.
#include "intake/extract_list_check.h"

#include <algorithm>
#include <map>

#include "common/text.h"
#include "common/text_file.h"
#include "intake/extract_list.h"
#include "intake/faq_filing.h"
#include "platform/platform.h"
#include "runlog/run_log.h"

namespace {

// DOS refuses these in a name, and the host's separator is one of them.
constexpr std::string_view kNotInDirectoryName = "\"*+,/:;<=>?[\\]|.";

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

}  // namespace

std::string GroupWordProblem(std::string_view group) {
  for (char c : group) {
    auto code = static_cast<unsigned char>(c);
    if (code < 0x20 || code == 0x7F || kNotInDirectoryName.find(c) != std::string_view::npos) {
      std::string shown = code < 0x20 || code == 0x7F ? std::string("a control character")
                                                      : "\"" + std::string(1, c) + "\"";
      return "the group word " + std::string(group) + " holds " + shown +
             ", which a directory name cannot hold; expected letters and digits";
    }
  }
  if (group.size() > kGroupWordMost) {
    return "the group word " + std::string(group) + " is longer than " +
           std::to_string(kGroupWordMost) + " characters, the most the packing looks up";
  }
  return {};
}

bool IsUnknownListHeader(std::string_view line) {
  line = TrimBlanks(SkipBlanksAndTabs(line));
  if (line.starts_with("\xFE")) return true;
  return line.size() >= 3 && line.find_first_not_of('=') == std::string_view::npos;
}

Text TakeListWord(std::string_view* rest, bool upper) {
  std::string_view text = SkipBlanksAndTabs(*rest);
  std::size_t end = text.find_first_of(" \t");
  std::string_view word = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  *rest = SkipBlanksAndTabs(text);
  return upper ? UpperText(word) : Text(word);
}

bool CheckExtractList(platform::Host& host, std::string_view home_dir, bool deep,
                      std::vector<ExtractListFinding>* findings,
                      std::vector<std::string>* groups) {
  findings->clear();
  TextReader reader(host);
  if (reader.Open(ExtractListPath(home_dir)) != platform::kNoError) return false;
  std::vector<GroupLine> earlier;
  std::map<std::string, std::pair<int, std::string>> names;  // group/name: line, pattern
  Text line;
  int number = 0;
  while (reader.ReadLine(&line)) {
    ++number;
    if (line.empty() || line[0] == '#' || line[0] == '[') continue;
    if (IsUnknownListHeader(line)) {
      findings->push_back({number, false,
                           "a line of the unknown-names list's header is skipped; "
                           "expected a group line GROUP PATTERN DESCRIPTION"});
      continue;
    }
    std::string_view rest = line.view();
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
                           "the pattern " + pattern +
                               " holds a wildcard, but patterns are prefixes: it matches "
                               "only names that begin with these very characters"});
    }
    if (groups != nullptr && !group.empty() && group[0] != '!' &&
        std::find(groups->begin(), groups->end(), group) == groups->end()) {
      groups->push_back(group);
    }
    if (!deep) continue;
    for (const GroupLine& before : earlier) {
      if (pattern.starts_with(before.Pattern)) {
        findings->push_back(
            {number, false,
             "this line never matches: line " + std::to_string(before.Line) +
                 (before.Pattern.empty() ? " matches every name"
                                         : " matches every name that begins with " +
                                               before.Pattern)});
        break;
      }
    }
    earlier.push_back({number, group, pattern});
    std::size_t slash = pattern.rfind('/');
    bool prefix_only = pattern.empty() || slash == pattern.size() - 1;
    if (group.empty() || group[0] == '!' || prefix_only) continue;
    NoTimeNames clock;
    std::string file_name(FaqFileName(host, pattern, &clock).view());
    if (clock.used) continue;
    auto [at, fresh] = names.try_emplace(group + "/" + file_name, number, pattern);
    if (!fresh) {
      findings->push_back({number, false,
                           "the FAQs of " + pattern + " and of " + at->second.second +
                               " (line " + std::to_string(at->second.first) +
                               ") map to the same file name " + file_name + " in group " +
                               group});
    }
  }
  bool failed = reader.Error() != platform::kNoError;
  reader.Close();
  return !failed;
}

void ReportExtractListProblems(RunContext& context) {
  std::vector<ExtractListFinding> findings;
  CheckExtractList(context.host, context.run.HomeDir, false, &findings);
  for (const ExtractListFinding& finding : findings) {
    std::string text = ExtractListPath(context.run.HomeDir) + ":" +
                       std::to_string(finding.Line) + ": " + finding.Text;
    context.log.LogLine(1, text);  // and so on standard error
    if (finding.Error) context.run.Incomplete = true;
  }
}
