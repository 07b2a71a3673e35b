// Reading the extract list.
#include "intake/extract_list.h"

#include "common/exit_codes.h"
#include "common/text.h"
#include "config/extract_list_syntax.h"
#include "intake/read_buffer.h"
#include "platform/platform.h"
#include "runlog/host_failure.h"
#include "runlog/run_log.h"

namespace {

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

}  // namespace

RunEndOrNone MatchExtractLine(RunContext& context, SharedReadBuffer& buffer,
                              std::string_view archive_name, ExtractMatch* match) {
  *match = ExtractMatch{};
  SharedBufferReader reader(context.host, context.settings, buffer);
  if (RunEndOrNone end = OpenList(context, *reader)) return end;
  Text name = UpperText(archive_name);
  bool matched = false;
  ListLines<std::string> lines(*reader);
  while (!matched && lines.Next()) {
    if (lines.Kind() != ListLineKind::kGroup || IsUnknownListHeader(lines.Body())) continue;
    std::string_view rest = lines.Body();
    Text group = TakeListWord(&rest, true);
    Text pattern = TakeListWord(&rest, true);
    matched = !name.empty() && name.view().starts_with(pattern.view());
    if (!matched) continue;
    // What the sysop meant the line to do with the FAQ is not known until
    // it is mended; filing it as unknown would lose it for good.
    if (IsRefusedGroupLine(lines.Body(), group)) {
      match->RefusedLine = lines.Number();
      match->Line = lines.Body();
    } else {
      *match = ExtractMatch{group, rest, lines.Body(), lines.Number()};
    }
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
  ListLines<std::string> lines(*reader);
  while (!matched && lines.Next()) {
    ListLineKind kind = lines.Kind();
    if (kind == ListLineKind::kEmpty || kind == ListLineKind::kComment) continue;
    if (kind == ListLineKind::kSettings) {
      ApplyListSetting(lines.Body(), lines.Number(), entry);
      continue;
    }
    std::string_view rest = lines.Body();
    Text full_word = TakeListWord(&rest, true);
    ShortString<kGroupWordMost> word = full_word;
    TakeListWord(&rest, true);
    if (IsRefusedGroupLine(lines.Body(), full_word)) continue;
    entry->Description = rest;
    matched = word == wanted;
  }
  if (RunEndOrNone end = CloseList(context, *reader)) return end;
  if (!matched) entry->Description = kNoDescription;
  return std::nullopt;
}
