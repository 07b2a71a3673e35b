// Checking the configuration's statements against the table of keys.
#include "config/setting_keys.h"

#include <algorithm>
#include <string>

#include "common/text.h"

namespace {

std::string Upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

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
                              : statement.Value;
  switch (key.Kind) {
    case SettingKind::kPath:
    case SettingKind::kText:
      if (IsQuotedValue(statement.Value)) return {};
      return std::string(key.Name) + " must be a text in double quotes, not " + shown;
    case SettingKind::kBoolean: {
      std::string value = Upper(statement.Value);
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

}  // namespace

const SettingKey* FindSettingKey(std::string_view name) {
  std::string wanted = Upper(name);
  for (const SettingKey& key : kSettingKeys) {
    if (key.Name == wanted) return &key;
  }
  return nullptr;
}

std::string_view NearestSettingKey(std::string_view name) {
  std::string wanted = Upper(name);
  std::string_view best = kSettingKeys[0].Name;
  std::size_t best_distance = SpellingDistance(wanted, std::string(best));
  for (const SettingKey& key : kSettingKeys) {
    std::size_t distance = SpellingDistance(wanted, std::string(key.Name));
    if (distance < best_distance) {
      best = key.Name;
      best_distance = distance;
    }
  }
  return best;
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
      problems.push_back({statement.Line, "unknown key " + statement.Key +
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
  return problems;
}
