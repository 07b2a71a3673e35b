// Reading the lines of the extract list.
#include "config/extract_list_syntax.h"

#include "common/shown_text.h"
#include "common/text.h"
#include "config/setting_keys.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

constexpr std::string_view kKeyNames[] = {"PATH", "TICKPW", "TICKAREA", "TICKNODE"};
constexpr ListSettingKey kKeys[] = {ListSettingKey::kPath, ListSettingKey::kTickPw,
                                    ListSettingKey::kTickArea, ListSettingKey::kTickNode};

ListSetting Refused(std::string problem) {
  ListSetting setting;
  setting.Problem = std::move(problem);
  return setting;
}

// The first word of the line after its "[", for a message: what follows
// it may be a TIC password.
std::string FirstWordShown(std::string_view setting) {
  std::string_view word = setting.substr(0, setting.find_first_of(" \t="));
  if (!word.empty() && word.back() == ']') word.remove_suffix(1);
  return ShownText(word);
}

}  // namespace

ListLineKind ListLineKindOf(std::string_view line, int number, std::string_view* body) {
  if (number == 1 && line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
  if (body != nullptr) *body = line;
  if (SkipBlanksAndTabs(line).empty()) return ListLineKind::kEmpty;
  if (line[0] == '#') return ListLineKind::kComment;
  if (line[0] == '[') return ListLineKind::kSettings;
  return ListLineKind::kGroup;
}

ListSetting ReadListSetting(std::string_view body) {
  std::string_view setting = body.substr(1);
  if (!setting.empty() && IsBlankOrTab(setting.front())) {
    std::string key = FirstWordShown(SkipBlanksAndTabs(setting));
    return Refused("the settings line has a blank after \"[\": expected [KEY=value] with the "
                   "key" + (key.empty() ? "" : " " + key) + " right after the \"[\"");
  }
  // Blanks and tabs at the end are not seen: "[TICKAREA=DOS] " ends in its "]".
  while (!setting.empty() && IsBlankOrTab(setting.back())) setting.remove_suffix(1);
  if (!setting.empty() && setting.back() == ']') setting.remove_suffix(1);
  std::size_t equals = setting.find('=');
  if (equals == std::string_view::npos) {
    return Refused("the settings line [" + FirstWordShown(setting) +
                   " has no \"=\": expected [KEY=value]");
  }
  std::string_view name = setting.substr(0, equals);
  std::string upper(UpperText(name).view());
  ListSetting read;
  read.Value = setting.substr(equals + 1);
  std::size_t index = 0;
  while (index < std::size(kKeyNames) && kKeyNames[index] != upper) ++index;
  if (index == std::size(kKeyNames)) {
    return Refused("unknown key \"" + ShownText(name) +
                   "\" in a settings line; the nearest known key is " +
                   std::string(NearestName(name, kKeyNames)) +
                   ", and the keys are PATH, TICKAREA, TICKNODE and TICKPW");
  }
  read.Key = kKeys[index];
  if (read.Key == ListSettingKey::kPath) return read;
  if (read.Key != ListSettingKey::kTickNode) return read;
  std::string_view rest = read.Value;
  std::string word = TakeWholeWord(&rest, true);
  if (!IsNodeAddress(word)) {
    return Refused("the [TICKNODE=] value \"" + ShownText(word) +
                   "\" is no node address; expected zone:net/node or zone:net/node.point");
  }
  return read;
}
