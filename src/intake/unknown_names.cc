// The unknown archive-names list.
#include "intake/unknown_names.h"

#include <cstdint>
#include <string>

#include "common/paths.h"
#include "common/text.h"
#include "common/text_file.h"
#include "common/types.h"
#include "config/settings.h"
#include "intake/text_appends.h"
#include "runlog/run_log.h"

namespace {

constexpr std::string_view kHeaderLine =
    " \xFE This file contains unknown archive-names and their description.";
constexpr std::size_t kRuleWidth = 79;

// A list that cannot be read has no hits.
bool AlreadyListed(std::string_view list, std::string_view archive_name) {
  TextReader reader;
  if (reader.Open(list) != platform::kNoError) return false;
  Text name = UpperText(archive_name);
  Text line;
  while (reader.ReadLine(&line)) {
    if (!line.empty() && UpperText(line).view().find(name.view()) != std::string_view::npos) {
      return true;
    }
  }
  return false;
}

}  // namespace

bool AddUnknownName(std::string_view archive_name, std::string_view subject) {
  if (Settings.Unknown.empty()) return true;
  std::string list = InHomeDirectory(Settings.Unknown);
  if (AlreadyListed(list, archive_name)) return true;
  TextWriter out;
  bool created = false;
  platform::DosError error = OpenForAppend(&out, list, &created);
  std::int64_t end = 0;
  if (error == platform::kNoError) {
    error = platform::SeekFile(out.Handle(), 0, platform::SeekFrom::kCurrent, &end);
  }
  // An empty list is one that a run ended in before its header was written.
  if (error == platform::kNoError && (created || end == 0)) {
    out.WriteLine(kHeaderLine);
    out.WriteLine(RepeatText("=", kRuleWidth));
    error = out.Flush();
    // A list with part of its header would never get the rest.
    if (error != platform::kNoError) {
      TakeBackAppend(out.Handle(), 0);
      out.Close();
      if (created) platform::DeleteFile(list);
    }
  }
  if (error == platform::kNoError) {
    error = platform::SeekFile(out.Handle(), 0, platform::SeekFrom::kCurrent, &end);
  }
  if (error != platform::kNoError) {
    LogLine(1, "Cannot write to " + Settings.Unknown + ".");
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
    TakeBackAppend(out.Handle(), end);
    out.Close();
    LogLine(1, "Cannot write to " + Settings.Unknown + ".");
    return false;
  }
  // The entry is written: an error on closing changes nothing of it.
  out.Close();
  return true;
}
