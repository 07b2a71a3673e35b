// Checking the configuration's statements against the table of keys.
#include "config/setting_keys.h"

#include <algorithm>
#include <string>

#include "common/shown_text.h"
#include "common/text.h"

namespace {

// Optimal string alignment distance, over upper-cased names.
std::size_t SpellingDistance(const std::string& a, const std::string& b) {
  std::vector<std::vector<std::size_t>> d(a.size() + 1,
                                          std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

std::string ValueProblem(const SettingKey& key, const ConfigStatement& statement) {
  // The TIC password reaches neither the console nor ERROR.LOG, even
  // written wrong.
  const std::string shown =
      statement.Value.empty() ? "nothing"
      : key.Name == "TICKPW"  ? "a value of " + std::to_string(statement.Value.size()) +
                                   " characters (not shown)"
                              : ShownText(statement.Value);
  switch (key.Kind) {
    case SettingKind::kPath:
    case SettingKind::kText:
      if (IsQuotedValue(statement.Value)) return {};
      return std::string(key.Name) + " must be a text in double quotes, not " + shown;
    case SettingKind::kBoolean: {
      std::string value = UpperCase(statement.Value);
      if (value == "TRUE" || value == "FALSE") return {};
      return std::string(key.Name) + " must be TRUE or FALSE, not " + shown;
    }
    case SettingKind::kInteger: {
      std::int64_t number = 0;
      if (ParseWholeNumber(statement.Value, &number) && number >= key.Lowest &&
          number <= key.Highest) {
        return {};
      }
      return std::string(key.Name) + " must be a whole number from " +
             std::to_string(key.Lowest) + " to " + std::to_string(key.Highest) + ", not " +
             shown;
    }
  }
  return {};
}

bool IsNumber(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

const ConfigStatement* StatementOf(std::span<const ConfigStatement> statements,
                                   std::string_view name) {
  for (const ConfigStatement& statement : statements) {
    if (UpperCase(statement.Key) == name) return &statement;
  }
  return nullptr;
}

// Every TIC file names its node: with MAKETICK on, every one the night
// hatches would carry what TICKNODE says. (An empty TICKPW is a TIC file
// without a Pw line, which the format allows.)
void CheckTicValues(std::span<const ConfigStatement> statements,
                    std::vector<ConfigProblem>* problems) {
  const ConfigStatement* make_tick = StatementOf(statements, "MAKETICK");
  if (make_tick == nullptr || UpperCase(make_tick->Value) != "TRUE") return;
  const ConfigStatement* node = StatementOf(statements, "TICKNODE");
  std::string_view address;
  if (node == nullptr || IsQuotedValue(node->Value, &address)) {
    if (!IsNodeAddress(address)) {
      problems->push_back({node == nullptr ? make_tick->Line : node->Line,
                           "TICKNODE \"" + ShownText(address) +
                               "\" is no node address; expected zone:net/node or "
                               "zone:net/node.point"});
    }
  }
}

}  // namespace

bool IsNodeAddress(std::string_view text) {
  std::size_t colon = text.find(':');
  std::size_t slash = text.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) {
    return false;
  }
  std::string_view node = text.substr(slash + 1);
  std::size_t dot = node.find('.');
  return IsNumber(text.substr(0, colon)) && IsNumber(text.substr(colon + 1, slash - colon - 1)) &&
         IsNumber(node.substr(0, dot)) &&
         (dot == std::string_view::npos || IsNumber(node.substr(dot + 1)));
}

const SettingKey* FindSettingKey(std::string_view name) {
  std::string wanted = UpperCase(name);
  for (const SettingKey& key : kSettingKeys) {
    if (key.Name == wanted) return &key;
  }
  return nullptr;
}

std::string_view NearestName(std::string_view name, std::span<const std::string_view> names) {
  std::string wanted = UpperCase(name);
  std::string_view best = names.front();
  std::size_t best_distance = SpellingDistance(wanted, std::string(best));
  for (std::string_view candidate : names) {
    std::size_t distance = SpellingDistance(wanted, std::string(candidate));
    if (distance < best_distance) {
      best = candidate;
      best_distance = distance;
    }
  }
  return best;
}

std::string_view NearestSettingKey(std::string_view name) {
  std::vector<std::string_view> names;
  for (const SettingKey& key : kSettingKeys) names.push_back(key.Name);
  return NearestName(name, names);
}

bool ParseWholeNumber(std::string_view text, std::int64_t* value) {
  bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty() || text.size() > 18) return false;
  std::int64_t number = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  *value = negative ? -number : number;
  return true;
}

std::vector<ConfigProblem> CheckStatements(std::span<const ConfigStatement> statements) {
  std::vector<ConfigProblem> problems;
  std::vector<std::pair<const SettingKey*, int>> seen;
  for (const ConfigStatement& statement : statements) {
    const SettingKey* key = FindSettingKey(statement.Key);
    if (key == nullptr) {
      problems.push_back({statement.Line, "unknown key " + ShownText(statement.Key) +
                                              "; the nearest known key is " +
                                              std::string(NearestSettingKey(statement.Key))});
      continue;
    }
    auto earlier = std::find_if(seen.begin(), seen.end(),
                                [key](const auto& entry) { return entry.first == key; });
    if (earlier != seen.end()) {
      problems.push_back({statement.Line, std::string(key->Name) +
                                              " is given a second time; expected it once, "
                                              "as on line " +
                                              std::to_string(earlier->second)});
      continue;
    }
    seen.emplace_back(key, statement.Line);
    std::string problem = ValueProblem(*key, statement);
    if (!problem.empty()) problems.push_back({statement.Line, problem});
  }
  CheckTicValues(statements, &problems);
  std::stable_sort(problems.begin(), problems.end(),
                   [](const ConfigProblem& a, const ConfigProblem& b) { return a.Line < b.Line; });
  return problems;
}
