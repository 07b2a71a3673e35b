// Reading the extract list.
#include "intake/extract_list.h"

#include "common/exit_codes.h"
#include "common/paths.h"
#include "common/text.h"
#include "config/extract_list_syntax.h"
#include "intake/extract_list_check.h"
#include "intake/read_buffer.h"
#include "platform/platform.h"
#include "runlog/host_failure.h"
#include "runlog/run_log.h"

namespace {

constexpr std::size_t kGroupWordWidth = 10;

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

// A group line that no look-up takes: a header pasted in from the
// unknown-names list, or a group word no directory can carry (so that a
// FAQ is never filed where the packing never finds it). The run reports
// them once (ReportExtractListProblems).
bool IsRefusedLine(std::string_view line, std::string_view group) {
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

// A refused line changes nothing, and the groups after it are told so:
// the value it was meant to give them is not known.
void ApplySetting(std::string_view line, int number, ExtractEntry* entry) {
  ListSetting setting = ReadListSetting(line);
  if (!setting.Problem.empty()) {
    if (entry->RefusedSettingLine == 0) entry->RefusedSettingLine = number;
    return;
  }
  std::string_view value = setting.Value;
  switch (setting.Key) {
    case ListSettingKey::kPath: entry->Path = SettingPath(value, entry->Path); break;
    case ListSettingKey::kTickPw: entry->TickPw = TakeNextWord(&value, true); break;
    case ListSettingKey::kTickArea: entry->TickArea = TakeNextWord(&value, true); break;
    case ListSettingKey::kTickNode: entry->TickNode = TakeNextWord(&value, true); break;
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
    std::string_view body;
    if (ListLineKindOf(line.view(), ++number, &body) != ListLineKind::kGroup) continue;
    std::string_view rest = body;
    Text group = TakeListWord(&rest, true);
    Text pattern = TakeListWord(&rest, true);
    if (IsRefusedLine(body, group)) continue;
    matched = !name.empty() && name.view().starts_with(pattern.view());
    if (matched) *match = ExtractMatch{group, rest, body, number};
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
  int number = 0;
  Text line;
  while (!matched && reader->ReadLine(&line)) {
    std::string_view body;
    ListLineKind kind = ListLineKindOf(line.view(), ++number, &body);
    if (kind == ListLineKind::kEmpty || kind == ListLineKind::kComment) continue;
    if (kind == ListLineKind::kSettings) {
      ApplySetting(body, number, entry);
      continue;
    }
    std::string_view rest = body;
    Text full_word = TakeListWord(&rest, true);
    ShortString<kGroupWordWidth> word = full_word;
    TakeListWord(&rest, true);
    if (IsRefusedLine(body, full_word)) continue;
    entry->Description = rest;
    matched = word == wanted;
  }
  if (RunEndOrNone end = CloseList(context, *reader)) return end;
  if (!matched) entry->Description = kNoDescription;
  return std::nullopt;
}
