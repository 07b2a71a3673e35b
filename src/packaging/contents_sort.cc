// The contents list sort.
#include "packaging/contents_sort.h"

#include <algorithm>
#include <string>
#include <vector>

#include "common/paths.h"
#include "common/text_file.h"
#include "platform/platform.h"

namespace {

// The sort's area as the DOS program took it from the heap: a run short of
// memory still says so and sorts no more. Its slots bound how many lines
// are sorted; the lines themselves are held whole beside it, as a contents
// line may be longer than a slot.
class SortArea {
 public:
  explicit SortArea(platform::Host& host)
      : host_(host), block_(platform::HeapAllocate(host, kSortAreaSize)) {}
  ~SortArea() { platform::HeapFree(host_, block_); }
  SortArea(const SortArea&) = delete;
  SortArea& operator=(const SortArea&) = delete;

  bool Taken() const { return block_ != nullptr; }

 private:
  platform::Host& host_;
  void* block_;
};

enum class ReadOutcome { kSortable, kLeaveAlone, kCannotOpen, kCannotRead };

// Reads the non-empty lines, each whole. Fewer than two, or as many as
// fill the last slot, are not sorted. A file whose reading failed is a
// failure of its own: sorting it would lose the lines past the failure.
ReadOutcome ReadLines(platform::Host& host, std::string_view path,
                      std::vector<std::string>* lines) {
  TextReader reader(host);
  if (reader.Open(path) != platform::kNoError) return ReadOutcome::kCannotOpen;
  std::string line;
  while (reader.ReadLine(&line)) {
    if (line.empty()) continue;
    lines->push_back(line);
    if (lines->size() == kSortSlots) return ReadOutcome::kLeaveAlone;
  }
  bool complete = reader.Error() == platform::kNoError;
  reader.Close();
  if (!complete) return ReadOutcome::kCannotRead;
  return lines->size() >= 2 ? ReadOutcome::kSortable : ReadOutcome::kLeaveAlone;
}

// The sorted file is written completely beside the old one before it takes
// its place: a failed write leaves the old lines, not part of them.
bool WriteLines(platform::Host& host, std::string_view path,
                const std::vector<std::string>& lines) {
  std::string temporary = SortedTemporaryName(path);
  TextWriter out(host);
  if (out.Create(temporary) != platform::kNoError) return false;
  for (const std::string& line : lines) out.WriteLine(line);
  if (out.Close() == platform::kNoError &&
      platform::ReplaceFile(host, temporary, path) == platform::kNoError) {
    return true;
  }
  platform::DeleteFile(host, temporary);
  return false;
}

}  // namespace

std::string SortedTemporaryName(std::string_view path) {
  std::string directory(DirectoryPart(path));
  std::string name(path.substr(directory.size()));
  std::size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return directory + name + ".$$S";
}

bool SortContentsFile(RunContext& context, std::string_view path) {
  platform::Host& host = context.host;
  RunSettings& settings = context.settings;
  RunLog& log = context.log;
  if (!settings.DoSort) return true;
  SortArea area(host);
  if (!area.Taken()) {
    log.LogLine(1, "Not enough memory for sort.");
    settings.DoSort = false;
    return true;
  }
  std::string file(path);  // whole: a cut path would sort another file
  std::vector<std::string> lines;
  switch (ReadLines(host, file, &lines)) {
    case ReadOutcome::kCannotOpen:
      log.LogLine(1, "Cannot find file to sort.");
      return false;
    case ReadOutcome::kCannotRead:
      log.LogLine(1, "Error reading CONTENTS.$$$ from disk for sort.");
      return false;
    case ReadOutcome::kLeaveAlone: return true;
    case ReadOutcome::kSortable: break;
  }
  // std::string compares bytes as unsigned values, a shorter prefix first.
  std::sort(lines.begin(), lines.end());
  if (!WriteLines(host, file, lines)) {
    log.LogLine(1, "Error writing CONTENTS.$$$ to disk after sort.");
    return false;
  }
  return true;
}
