// Reading the extract list.
#include "intake/extract_list.h"

#include "common/exit_codes.h"
#include "common/paths.h"
#include "common/text.h"
#include "intake/extract_list_check.h"
#include "intake/read_buffer.h"
#include "platform/platform.h"
#include "runlog/host_failure.h"
#include "runlog/run_log.h"

namespace {

constexpr std::size_t kGroupWordWidth = 10;
constexpr std::size_t kKeyWidth = 10;

RunEnd CannotReadList(RunContext& context) {
  context.log.LogLine(
      0, WithHostReason(context.host, "Couldn't read EXTRACT.LST",
                        ExtractListPath(context.run.HomeDir)));
  return RunEnd{kExitNoExtractList};
}

RunEndOrNone OpenList(RunContext& context, TextReader& reader) {
  if (reader.Open(ExtractListPath(context.run.HomeDir)) != platform::kNoError) {
    return CannotReadList(context);
  }
  return std::nullopt;
}

// A read error is no end of the list: going on would file the FAQs behind
// it as unknown ones.
RunEndOrNone CloseList(RunContext& context, TextReader& reader) {
  bool failed = reader.Error() != platform::kNoError;
  reader.Close();
  if (failed) return CannotReadList(context);
  return std::nullopt;
}

bool IsComment(const Text& line) { return line.empty() || line[0] == '#'; }

bool IsSettingsLine(const Text& line) { return !line.empty() && line[0] == '['; }

// A group line that no look-up takes: a header pasted in from the
// unknown-names list, or a group word no directory can carry (so that a
// FAQ is never filed where the packing never finds it). The run reports
// them once (ReportExtractListProblems).
bool IsRefusedLine(const Text& line, std::string_view group) {
  if (IsUnknownListHeader(line)) return true;
  return !(group.starts_with("!")) && !GroupWordProblem(group).empty();
}

// "%" (and a separator right after it) makes a path relative to `current`.
std::string SettingPath(std::string_view value, std::string_view current) {
  if (value.empty() || value[0] != '%') return WithBackslash(value);
  value.remove_prefix(1);
  if (!value.empty() && (value[0] == '\\' || platform::IsPathDelimiter(value[0]))) {
    value.remove_prefix(1);
  }
  std::string joined(current);
  joined += value;
  return WithBackslash(joined);
}

void ApplySetting(const Text& line, ExtractEntry* entry) {
  std::string_view setting = line.view().substr(1);
  if (!setting.empty() && setting.back() == ']') setting.remove_suffix(1);
  std::size_t equals = setting.find('=');
  if (equals == std::string_view::npos) return;
  ShortString<kKeyWidth> key = UpperText(setting.substr(0, equals + 1));
  std::string_view value = setting.substr(equals + 1);
  if (key == "PATH=") {
    entry->Path = SettingPath(value, entry->Path);
  } else if (key == "TICKPW=") {
    entry->TickPw = TakeNextWord(&value, true);
  } else if (key == "TICKAREA=") {
    entry->TickArea = TakeNextWord(&value, true);
  } else if (key == "TICKNODE=") {
    entry->TickNode = TakeNextWord(&value, true);
  }
}

}  // namespace

std::string ExtractListPath(std::string_view home_dir) {
  return std::string(home_dir) + "EXTRACT.LST";
}

RunEndOrNone MatchExtractLine(RunContext& context, SharedReadBuffer& buffer,
                              std::string_view archive_name, ExtractMatch* match) {
  *match = ExtractMatch{};
  SharedBufferReader reader(context.host, context.settings, buffer);
  if (RunEndOrNone end = OpenList(context, *reader)) return end;
  Text name = UpperText(archive_name);
  bool matched = false;
  int number = 0;
  Text line;
  while (!matched && reader->ReadLine(&line)) {
    ++number;
    if (IsComment(line) || IsSettingsLine(line)) continue;
    std::string_view rest = line.view();
    Text group = TakeListWord(&rest, true);
    Text pattern = TakeListWord(&rest, true);
    if (IsRefusedLine(line, group)) continue;
    matched = !name.empty() && name.view().starts_with(pattern.view());
    if (matched) *match = ExtractMatch{group, rest, line, number};
  }
  RunEndOrNone end = CloseList(context, *reader);
  if (end) *match = ExtractMatch{};
  return end;
}

RunEndOrNone FindExtractGroup(RunContext& context, SharedReadBuffer& buffer,
                              std::string_view archive_name, Text* group, Text* description) {
  ExtractMatch match;
  RunEndOrNone end = MatchExtractLine(context, buffer, archive_name, &match);
  *group = match.Group;
  *description = match.Description;
  return end;
}

RunEndOrNone ReadExtractEntry(RunContext& context, SharedReadBuffer& buffer,
                              std::string_view group, ExtractEntry* entry) {
  SharedBufferReader reader(context.host, context.settings, buffer);
  if (RunEndOrNone end = OpenList(context, *reader)) return end;
  Text wanted = UpperText(group);
  bool matched = false;
  Text line;
  while (!matched && reader->ReadLine(&line)) {
    if (IsComment(line)) continue;
    if (IsSettingsLine(line)) {
      ApplySetting(line, entry);
      continue;
    }
    std::string_view rest = line.view();
    Text full_word = TakeListWord(&rest, true);
    ShortString<kGroupWordWidth> word = full_word;
    TakeListWord(&rest, true);
    if (IsRefusedLine(line, full_word)) continue;
    entry->Description = rest;
    matched = word == wanted;
  }
  if (RunEndOrNone end = CloseList(context, *reader)) return end;
  if (!matched) entry->Description = kNoDescription;
  return std::nullopt;
}
