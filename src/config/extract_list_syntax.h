// The lines of EXTRACT.LST as the sysop sees them. Every reader of the list
// (the look-ups of the intake and the packing, the checks of the run and of
// -Check, the path checks of the settings) takes a line's kind and a
// settings line's key from here, so that no reader uses a line that
// another refuses.
//
// A line is empty (nothing, or only blanks and tabs), a comment ("#" first),
// a settings line ("[" first) or a group line. A UTF-8 byte-order mark
// before the first line, as a Windows editor saves it, is no part of it.
#pragma once

#include <string>
#include <string_view>

enum class ListLineKind { kEmpty, kComment, kSettings, kGroup };

/// The kind of `line`, line `number` (counted from 1) of the list; into
/// `*body` (when given) the line without the byte-order mark.
ListLineKind ListLineKindOf(std::string_view line, int number, std::string_view* body = nullptr);

enum class ListSettingKey { kPath, kTickPw, kTickArea, kTickNode };

/// A settings line as read: its key and value, or why it is refused.
struct ListSetting {
  ListSettingKey Key = ListSettingKey::kPath;
  std::string_view Value;  // after the first "=", without a "]" that ends the line
                           // (blanks and tabs after it do not count)
  std::string Problem;     // empty when the line is used
};

/// Reads the settings line `body` ("[KEY=value]"). The key is the text up
/// to the first "=", compared without regard to case. Refused: a blank or
/// tab right after the "[", no "=", a key other than PATH, TICKAREA,
/// TICKNODE and TICKPW, and a TICKNODE whose first word is no node
/// address (IsNodeAddress). A refusal never shows a TICKPW value.
ListSetting ReadListSetting(std::string_view body);
