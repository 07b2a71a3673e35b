// EXTRACT.LST's lines, their words, the settings lines and a group's defaults.
#include "config/extract_list_syntax.h"

#include "common/paths.h"
#include "common/shown_text.h"
#include "common/text.h"
#include "config/setting_keys.h"
#include "platform/platform.h"

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// DOS refuses these in a name, and the host's separator is one of them.
constexpr std::string_view kNotInDirectoryName = "\"*+,/:;<=>?[\\]|.";

// Parallel to kKeys: the position of a name here picks the key there, so both arrays must keep the
// same order and length. The names are in capitals because the key read is upper-cased before it
// is compared.
constexpr std::string_view kKeyNames[] = {"PATH", "TICKPW", "TICKAREA", "TICKNODE"};
constexpr ListSettingKey kKeys[] = {ListSettingKey::kPath, ListSettingKey::kTickPw,
                                    ListSettingKey::kTickArea, ListSettingKey::kTickNode};

// Key keeps its default kPath and Value stays empty in a refusal, so a caller must look at Problem
// before it uses either.
ListSetting Refused(std::string problem) {
  ListSetting setting;
  setting.Problem = std::move(problem);
  return setting;
}

// The first word of the line after its "[", for a message: what follows
// it may be a TIC password.
std::string FirstWordShown(std::string_view setting) {
  // Stopping at "=" as well as at blanks keeps a value out of the message: "TICKPW secret]" gives
  // "TICKPW", and "PATH]" loses its bracket in the next step.
  std::string_view word = setting.substr(0, setting.find_first_of(" \t="));
  if (!word.empty() && word.back() == ']') word.remove_suffix(1);
  return ShownText(word);
}

// The names DOS gives its devices in every directory, whatever follows a
// "." after them.
bool IsDosDeviceName(std::string_view group) {
  // Comparing the whole word is enough: GroupWordProblem, the caller, has by then refused a word
  // with a "." in it, and its words come upper-cased.
  for (std::string_view device : {"CON", "PRN", "AUX", "NUL"}) {
    if (group == device) return true;
  }
  // The length is tested first, so group[3] exists. COM1 to COM9 and LPT1 to LPT9 match; COM0 and
  // COM10 do not.
  return group.size() == 4 && (group.starts_with("COM") || group.starts_with("LPT")) &&
         group[3] >= '1' && group[3] <= '9';
}

// "%" (and a separator right after it) makes a path relative to `current`.
std::string SettingPath(std::string_view value, std::string_view current) {
  // With `current` "C:\OUT\", the value "%\SUB" loses its "%" and its "\" and is joined as
  // "C:\OUT\SUB". Nothing is put between the two parts, so `current` must bring its own separator
  // at the end.
  if (value.empty() || value[0] != '%') return WithBackslash(value);
  value.remove_prefix(1);
  if (!value.empty() && (value[0] == '\\' || platform::IsPathDelimiter(value[0]))) {
    value.remove_prefix(1);
  }
  std::string joined(current);
  joined += value;
  return WithBackslash(joined);
}

}  // namespace

std::string ExtractListPath(std::string_view home_dir) {
  return std::string(home_dir) + "EXTRACT.LST";
}

ListLineKind ListLineKindOf(std::string_view line, int number, std::string_view* body) {
  if (number == 1 && line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
  if (body != nullptr) *body = line;
  if (SkipBlanksAndTabs(line).empty()) return ListLineKind::kEmpty;
  // Here the first character itself counts, with no blanks skipped: " [PATH=X]" is a group line.
  // The test for an empty line above makes line[0] valid.
  if (line[0] == '#') return ListLineKind::kComment;
  if (line[0] == '[') return ListLineKind::kSettings;
  return ListLineKind::kGroup;
}

ListSetting ReadListSetting(std::string_view body) {
  // `body` must hold at least its "[", as a line of kind kSettings does; substr(1) throws on an
  // empty text.
  std::string_view setting = body.substr(1);
  if (!setting.empty() && IsBlankOrTab(setting.front())) {
    std::string key = FirstWordShown(SkipBlanksAndTabs(setting));
    return Refused("the settings line has a blank after \"[\": expected [KEY=value] with the "
                   "key" + (key.empty() ? "" : " " + key) + " right after the \"[\"");
  }
  // Blanks and tabs at the end are not seen: "[TICKAREA=DOS] " ends in its "]".
  while (!setting.empty() && IsBlankOrTab(setting.back())) setting.remove_suffix(1);
  // One "]" at most is taken off, and a line without one is accepted too: "[PATH=A]]" gives the
  // value "A]".
  if (!setting.empty() && setting.back() == ']') setting.remove_suffix(1);
  std::size_t equals = setting.find('=');
  if (equals == std::string_view::npos) {
    return Refused("the settings line [" + FirstWordShown(setting) +
                   " has no \"=\": expected [KEY=value]");
  }
  // The name is not trimmed, so "[PATH =X]" has the key "PATH " with its blank and is refused as
  // unknown.
  std::string_view name = setting.substr(0, equals);
  std::string upper(UpperText(name).view());
  ListSetting read;
  // A view into `body`, not a copy: the line must outlive the ListSetting. Blanks right after the
  // "=" stay in the value.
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
  if (read.Key == ListSettingKey::kPath) {
    // Held whole or not at all: a shortened path names another directory.
    if (read.Value.size() > kLongestPath) {
      return Refused("the [PATH=] value is " + std::to_string(read.Value.size()) +
                     " characters long, more than the " + std::to_string(kLongestPath) +
                     " a path may have");
    }
    return read;
  }
  if (read.Key != ListSettingKey::kTickNode) return read;
  // The word is taken off a copy, so read.Value still holds the whole value for the caller.
  std::string_view rest = read.Value;
  std::string word = TakeWholeWord(&rest, true);
  if (!IsNodeAddress(word)) {
    return Refused("the [TICKNODE=] value \"" + ShownText(word) +
                   "\" is no node address; expected zone:net/node or zone:net/node.point");
  }
  return read;
}

Text TakeListWord(std::string_view* rest, bool upper) {
  std::string_view text = SkipBlanksAndTabs(*rest);
  std::size_t end = text.find_first_of(" \t");
  std::string_view word = text.substr(0, end);
  // The last word of a line has no blank after it; end + 1 would then wrap round to 0 and hand the
  // same word out again.
  text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
  *rest = SkipBlanksAndTabs(text);
  return upper ? UpperText(word) : Text(word);
}

bool IsUnknownListHeader(std::string_view line) {
  line = TrimBlanks(SkipBlanksAndTabs(line));
  if (line.starts_with("\xFE")) return true;
  // Two "=" are not yet a rule; "===" is, also with blanks around it.
  return line.size() >= 3 && line.find_first_not_of('=') == std::string_view::npos;
}

std::string GroupWordProblem(std::string_view group) {
  for (char c : group) {
    // Where char is signed, a byte above 0x7F would be negative and pass for a control character;
    // as unsigned it is let through.
    auto code = static_cast<unsigned char>(c);
    if (code < 0x20 || code == 0x7F || kNotInDirectoryName.find(c) != std::string_view::npos) {
      std::string shown = code < 0x20 || code == 0x7F ? std::string("a control character")
                                                      : "\"" + std::string(1, c) + "\"";
      return "the group word " + ShownText(group) + " holds " + shown +
             ", which a directory name cannot hold; expected letters and digits";
    }
  }
  // Ten characters pass and eleven are refused. The characters are checked before the length, so a
  // word with both faults is reported for its character.
  if (group.size() > kGroupWordMost) {
    return "the group word " + ShownText(group) + " is longer than " +
           std::to_string(kGroupWordMost) + " characters, the most the packing looks up";
  }
  if (IsDosDeviceName(group)) {
    return "the group word " + ShownText(group) + " is a DOS device name: DOS opens the device " +
           "for " + ShownText(group) + ".zip, so no caller could download it; expected another "
           "name";
  }
  return {};
}

bool IsRefusedGroupLine(std::string_view line, std::string_view group) {
  if (IsUnknownListHeader(line)) return true;
  // A word beginning with "!" is excused from the checks of GroupWordProblem, but not from the
  // header test above.
  return !(group.starts_with("!")) && !GroupWordProblem(group).empty();
}

// Description stays empty and RefusedSettingLine 0. The list's settings lines are then applied to
// this entry by ApplyListSetting, each changing one field.
ExtractEntry GroupDefaults(const RunSettings& settings) {
  ExtractEntry entry;
  entry.Path = settings.OutPath;
  entry.TickArea = settings.TickArea;
  entry.TickPw = settings.TickPw;
  entry.TickNode = settings.TickNode;
  return entry;
}

// A refused line changes nothing, and the groups after it are told so:
// the value it was meant to give them is not known.
std::string ApplyListSetting(std::string_view body, int number, ExtractEntry* entry) {
  ListSetting setting = ReadListSetting(body);
  if (!setting.Problem.empty()) {
    // Lines count from 1, so 0 means none yet; a later refusal does not replace the first line's
    // number.
    if (entry->RefusedSettingLine == 0) entry->RefusedSettingLine = number;
    return setting.Problem;
  }
  std::string_view value = setting.Value;
  switch (setting.Key) {
    case ListSettingKey::kPath: {
      // A "%" path joined to a long one may outgrow what a path may hold.
      std::string path = SettingPath(value, entry->Path);
      // ReadListSetting measured only the value as written; this measures the joined path. It is
      // built in a local, so a refusal leaves entry->Path as it was, still there for the message.
      if (path.size() > kLongestPath) {
        if (entry->RefusedSettingLine == 0) entry->RefusedSettingLine = number;
        return "the [PATH=] value joined to the output directory " + entry->Path +
               " is " + std::to_string(path.size()) + " characters long, more than the " +
               std::to_string(kLongestPath) + " a path may have";
      }
      // The next "%" line starts from this path: from "C:\OUT\", "[PATH=%A]" and then "[PATH=%B]"
      // lead to B inside A, not beside it.
      entry->Path = path;
      break;
    }
    // Just the first word of the value is kept for the three TICK keys, while a path is taken
    // whole, blanks included.
    case ListSettingKey::kTickPw: entry->TickPw = TakeNextWord(&value, true); break;
    case ListSettingKey::kTickArea: entry->TickArea = TakeNextWord(&value, true); break;
    case ListSettingKey::kTickNode: entry->TickNode = TakeNextWord(&value, true); break;
  }
  return {};
}
