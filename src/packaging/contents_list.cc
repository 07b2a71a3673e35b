// The contents list of a packing attempt.
#include "packaging/contents_list.h"

#include <set>
#include <vector>

#include "common/files.h"
#include "common/text.h"
#include "common/text_file.h"
#include "intake/text_appends.h"
#include "intake/work_directory.h"
#include "packaging/contents_sort.h"
#include "platform/platform.h"
#include "run/run_context.h"
#include "run/run_state.h"

namespace {

constexpr std::string_view kMergedTemporary = "CONTENTS.$CM";

// The name a contents line is for: what stands before its first blank.
std::string LineName(std::string_view line) {
  return std::string(line.substr(0, line.find(' ')));
}

bool ReadLines(platform::Host& host, const std::string& path, std::vector<std::string>* lines) {
  lines->clear();
  if (!EntryExists(host, path)) return true;
  TextReader reader(host);
  if (reader.Open(path) != platform::kNoError) return false;
  std::string line;
  while (reader.ReadLine(&line)) {
    if (!line.empty()) lines->push_back(line);
  }
  bool read = reader.Error() == platform::kNoError;
  reader.Close();
  return read;
}

bool WriteLines(platform::Host& host, const std::string& path,
                const std::vector<std::string>& lines) {
  TextWriter writer(host);
  if (writer.Create(path) != platform::kNoError) return false;
  for (const std::string& line : lines) writer.WriteLine(line);
  return writer.Close() == platform::kNoError;
}

// The kept lines of a failed attempt go back into CONTENTS.$$$ before the
// hidden copy goes; a crash between the two only merges them again.
bool TakeBackKeptLines(RunContext& context, std::string_view group, const std::string& work) {
  platform::Host& host = context.host;
  RunLog& log = context.log;
  std::string kept = InDirectory(work, kTakenContentsName);
  if (!EntryExists(host, kept)) return true;
  std::string contents = InDirectory(work, "CONTENTS.$$$");
  std::vector<std::string> old_lines, new_lines;
  if (!ReadLines(host, kept, &old_lines) || !ReadLines(host, contents, &new_lines)) {
    log.LogLine(1, "Couldn't read the contents lines in " + std::string(group));
    return false;
  }
  std::set<std::string> refiled;
  for (const std::string& line : new_lines) refiled.insert(LineName(line));
  std::vector<std::string> merged;
  for (const std::string& line : old_lines) {
    if (!refiled.contains(LineName(line))) merged.push_back(line);
  }
  merged.insert(merged.end(), new_lines.begin(), new_lines.end());
  std::string temporary = InDirectory(work, kMergedTemporary);
  if (!WriteLines(host, temporary, merged) ||
      platform::ReplaceFile(host, temporary, contents) != platform::kNoError) {
    platform::DeleteFile(host, temporary);
    log.LogLine(1, "Couldn't write CONTENTS.$$$ in " + std::string(group));
    return false;
  }
  platform::DeleteFile(host, kept);
  return true;
}

TextAppend AppendPiece(RunContext& context, const std::string& piece, const std::string& list) {
  if (!FileExists(context.host, piece)) return TextAppend{true, std::nullopt};
  return AppendTextFile(context, piece, list, false);
}

// Left in place, the lines would go into the archive as a member of their
// own; the list is made afresh by the next attempt.
bool KeepLinesAside(RunContext& context, std::string_view group, const std::string& work,
                    std::string* reason) {
  std::string contents = InDirectory(work, "CONTENTS.$$$");
  std::string kept = InDirectory(work, kTakenContentsName);
  if (platform::Failure failure = platform::RenameFile(context.host, contents, kept);
      failure.failed()) {
    if (!RenamedAllTheSame(context.host, contents, kept)) {
      context.log.LogLine(1, "Couldn't delete CONTENTS.$$$ in " + std::string(group));
      *reason = contents + " cannot be moved out of the archiver's way: " +
                platform::FailureReason(failure);
      return false;
    }
  }
  return true;
}

}  // namespace

platform::Failure ClassifyWorkDirectory(platform::Host& host, const std::string& work,
                                        WorkDirectoryKind* kind) {
  std::vector<platform::FindEntry> entries;
  if (platform::Failure failure =
          platform::ListDirectory(host, InDirectory(work, "*.*"),
                                  platform::kAttrHidden | platform::kAttrDirectory, &entries);
      failure.failed()) {
    return failure;
  }
  bool packable = false, ours = false;
  for (const platform::FindEntry& entry : entries) {
    if (entry.attributes & platform::kAttrDirectory) continue;
    std::string name = UpperText(entry.name).str();
    bool taken_lines = name == kTakenContentsName;
    packable = packable || taken_lines || !(entry.attributes & platform::kAttrHidden);
    ours = ours || taken_lines || name == "CONTENTS.$$$" || name == "CONTENTS.LST" ||
           (name.ends_with(".FAQ") && !(entry.attributes & platform::kAttrHidden));
  }
  *kind = ours       ? WorkDirectoryKind::kWork
          : packable ? WorkDirectoryKind::kNotOurs
                     : WorkDirectoryKind::kNothingToPack;
  return {};
}

bool LooksLikeWorkDirectory(platform::Host& host, const std::string& work) {
  WorkDirectoryKind kind;
  return ClassifyWorkDirectory(host, work, &kind) == platform::kNoError &&
         kind == WorkDirectoryKind::kWork;
}

bool AssembleContentsList(RunContext& context, std::string_view group, RunEndOrNone* end,
                          std::string* reason) {
  std::string work = WorkDirectoryPath(context.settings, group);
  if (!TakeBackKeptLines(context, group, work)) {
    *reason = "the contents lines in " + work + " cannot be merged";
    return false;
  }
  std::string contents = InDirectory(work, "CONTENTS.$$$");
  std::string list = InDirectory(work, "CONTENTS.LST");
  std::string temporary = InDirectory(work, kContentsListTemporary);
  platform::DeleteFile(context.host, temporary);
  bool has_lines = EntryExists(context.host, contents);
  // An unsorted list where DOSORT asks for a sorted one is not the list the
  // settings make: the group waits for a night that can sort it.
  if (has_lines && !SortContentsFile(context, contents)) {
    *reason = contents + " cannot be sorted";
    return false;
  }
  TextAppend appended = AppendPiece(context, context.run.HomeDir + "FAQHEAD.TXT", temporary);
  if (appended.Complete && has_lines) {
    appended = AppendTextFile(context, contents, temporary, false);
  }
  if (appended.Complete) {
    appended = AppendPiece(context, context.run.HomeDir + "FAQTAIL.TXT", temporary);
  }
  *end = appended.End;
  if (*end) return false;
  bool written = appended.Complete;
  if (written && EntryExists(context.host, temporary)) {
    written = platform::ReplaceFile(context.host, temporary, list) == platform::kNoError;
  } else if (written && EntryExists(context.host, list)) {
    written = platform::DeleteFile(context.host, list) == platform::kNoError;
  }
  if (!written) {
    platform::DeleteFile(context.host, temporary);
    context.log.LogLine(1, "Couldn't write CONTENTS.LST in " + std::string(group));
    *reason = "CONTENTS.LST cannot be made in " + work;
    return false;
  }
  return !has_lines || KeepLinesAside(context, group, work, reason);
}
