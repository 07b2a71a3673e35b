// EXTRACT.LST as the sysop writes it: its lines, their words, the settings
// lines and what they make of a group's defaults. Every reader of the list
// (the look-ups of the intake and the packing, the checks of the run and of
// -Check, -Report, the path checks of the settings) reads it through this
// module, so that no reader uses a line that another refuses.
//
// A line is empty (nothing, or only blanks and tabs), a comment ("#" first),
// a settings line ("[" first) or a group line "GROUP PATTERN DESCRIPTION".
// A UTF-8 byte-order mark before the first line, as a Windows editor saves
// it, is no part of it.
#pragma once

#include <string>
#include <string_view>

#include "common/path_text.h"
#include "common/short_string.h"
#include "common/text_file.h"
#include "config/settings.h"

/// The path of EXTRACT.LST in `home_dir` (which ends in the separator).
std::string ExtractListPath(std::string_view home_dir);

enum class ListLineKind { kEmpty, kComment, kSettings, kGroup };

/// The kind of `line`, line `number` (counted from 1) of the list; into
/// `*body` (when given) the line without the byte-order mark.
ListLineKind ListLineKindOf(std::string_view line, int number, std::string_view* body = nullptr);

/// Walks the lines of an open list, each with its number and kind. Every
/// reader takes a line whole (LineText std::string): a line cut at a DOS
/// width would make a [PATH=] name another directory.
template <typename LineText>
class ListLines {
 public:
  explicit ListLines(TextReader& reader) : reader_(reader) {}
  ListLines(const ListLines&) = delete;  // Body() points into the line held
  ListLines& operator=(const ListLines&) = delete;

  /// The next line; false at the end of the list or at a read error
  /// (reader.Error() tells which).
  bool Next() {
    if (!reader_.ReadLine(&text_)) return false;
    kind_ = ListLineKindOf(text_, ++number_, &body_);
    return true;
  }
  ListLineKind Kind() const { return kind_; }
  int Number() const { return number_; }
  /// The line without the byte-order mark.
  std::string_view Body() const { return body_; }

 private:
  TextReader& reader_;
  LineText text_;
  std::string_view body_;
  ListLineKind kind_ = ListLineKind::kEmpty;
  int number_ = 0;
};

/// Takes the next word off `*rest`: words are separated by blanks or tabs.
Text TakeListWord(std::string_view* rest, bool upper);

/// True for a line pasted in from the unknown-names list: its header line
/// or its "====" rule.
bool IsUnknownListHeader(std::string_view line);

/// The longest group word: the packing looks a group's line up by its
/// first 10 characters, so a longer one never finds its description and
/// settings. (A work directory of more than 8 is a host directory name;
/// its archive is named as it is.)
inline constexpr std::size_t kGroupWordMost = 10;

/// Empty when `group` (an upper-cased group word that does not begin with
/// "!") can name a work directory and an archive on DOS and on the host;
/// else why not (a character a name cannot hold, more than kGroupWordMost
/// characters, a DOS device name such as CON or LPT1).
std::string GroupWordProblem(std::string_view group);

/// A group line that no look-up takes: a header pasted in from the
/// unknown-names list, or a group word no directory can carry (so that a
/// FAQ is never filed where the packing never finds it). The checks
/// report them (extract_list_check.h).
bool IsRefusedGroupLine(std::string_view line, std::string_view group);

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
/// TICKNODE and TICKPW, a PATH longer than kLongestPath, and a TICKNODE
/// whose first word is no node address (IsNodeAddress). A refusal never shows a TICKPW value.
ListSetting ReadListSetting(std::string_view body);

/// The description of a group that has no line.
inline constexpr std::string_view kNoDescription = "* No description given *";

/// A group's description and where its archive goes and how it is
/// announced.
struct ExtractEntry {
  Text Description;
  PathText Path;  // whole: a cut path would send the archive elsewhere
  ShortString<80> TickNode;
  ShortString<80> TickArea;
  ShortString<80> TickPw;
  // The first refused settings line before the group's first line (0 for
  // none): what it was meant to set for the group is not known.
  int RefusedSettingLine = 0;
};

/// A group's values before the list's settings lines change them: OUTPATH,
/// TICKAREA, TICKPW and TICKNODE of the configuration.
ExtractEntry GroupDefaults(const RunSettings& settings);

/// Applies the settings line `body`, line `number`, to `*entry`. A "PATH="
/// value beginning with "%" (and a separator right after it) is relative
/// to the path in force. A refused line changes nothing and, the first
/// time, is named in RefusedSettingLine; so is a "%" path that, joined,
/// is longer than kLongestPath. Returns why a line is refused; empty
/// when it is used.
std::string ApplyListSetting(std::string_view body, int number, ExtractEntry* entry);
