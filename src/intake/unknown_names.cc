// The unknown archive-names list.
#include "intake/unknown_names.h"

#include <cstdint>
#include <string>

#include "common/paths.h"
#include "common/text.h"
#include "common/text_file.h"
#include "intake/text_appends.h"
#include "runlog/host_failure.h"
#include "runlog/run_log.h"

namespace {

constexpr std::string_view kHeaderLine =
    " \xFE This file contains unknown archive-names and their description.";
constexpr std::size_t kRuleWidth = 79;

// a-z upper-cased in the whole of `text`: a line of the list runs past
// the 255 characters of the text type once the name is long.
std::string UpperWhole(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// A list that cannot be read has no hits.
bool AlreadyListed(platform::Host& host, std::string_view list,
                   std::string_view archive_name) {
  TextReader reader(host);
  if (reader.Open(list) != platform::kNoError) return false;
  std::string name = UpperWhole(archive_name);
  std::string line;
  while (reader.ReadLine(&line)) {
    if (!line.empty() && UpperWhole(line).find(name) != std::string::npos) return true;
  }
  return false;
}

// A missing or empty list (a run ended in before its header was written)
// gets its header whole: written under another name, then moved into
// place, so that no list ever holds part of one.
platform::Failure StartList(platform::Host& host, const std::string& list) {
  platform::FileHandle file;
  platform::Failure opened = platform::OpenFile(host, list, platform::Access::kRead, &file);
  if (!opened.failed()) {
    std::int64_t size = 0;
    platform::Failure failure = platform::SeekFile(host, file, 0, platform::SeekFrom::kEnd, &size);
    platform::CloseFile(host, &file);
    if (failure.failed() || size > 0) return failure;
  } else if (opened.error != platform::kFileNotFound) {
    return opened;
  }
  std::string temporary = WholeFileTemporary(list);
  TextWriter header(host);
  if (header.Create(temporary) != platform::kNoError) return header.FirstFailure();
  header.WriteLine(kHeaderLine);
  header.WriteLine(RepeatText("=", kRuleWidth));
  platform::Failure failure = header.Finish();
  if (!failure.failed()) failure = platform::ReplaceFile(host, temporary, list);
  if (failure.failed()) platform::DeleteFile(host, temporary);
  return failure;
}

}  // namespace

bool AddUnknownName(RunContext& context, std::string_view archive_name,
                    std::string_view subject) {
  const PathText& unknown = context.settings.Unknown;
  if (unknown.empty()) return true;
  std::string list = InHomeDirectory(context.run.HomeDir, unknown);
  if (AlreadyListed(context.host, list, archive_name)) return true;
  platform::Failure failure = StartList(context.host, list);
  TextWriter out(context.host);
  std::int64_t end = 0;
  if (!failure.failed() && OpenForAppend(&out, list) != platform::kNoError) {
    failure = out.FirstFailure();
  }
  if (!failure.failed()) {
    failure =
        platform::SeekFile(context.host, out.Handle(), 0, platform::SeekFrom::kCurrent, &end);
  }
  if (failure.failed()) {
    context.log.LogLine(1, WithReason("Cannot write to " + unknown + ".", list, failure));
    return false;
  }
  out.Write(kUnknownPlaceholder);
  out.Write(archive_name);
  if (archive_name.size() < kUnknownNameWidth) {
    out.Write(RepeatText(" ", static_cast<int>(kUnknownNameWidth - archive_name.size())));
  }
  out.Write(" ");
  out.WriteLine(subject);
  if (out.Flush() != platform::kNoError) {
    // The write's reason, whatever the take-back and the close meet.
    platform::Failure written = out.FirstFailure();
    TakeBackAppend(context.host, out.Handle(), end);
    out.Close();
    context.log.LogLine(1, WithReason("Cannot write to " + unknown + ".", list, written));
    return false;
  }
  // The entry is written: an error on closing changes nothing of it.
  out.Close();
  return true;
}
