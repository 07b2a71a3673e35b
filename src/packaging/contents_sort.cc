// The contents list sort.
#include "packaging/contents_sort.h"

#include <algorithm>
#include <new>
#include <string>

#include "common/paths.h"
#include "common/short_string.h"
#include "common/text_file.h"
#include "platform/platform.h"

namespace {

static_assert(sizeof(Text) == kSortSlotSize, "one line fills one slot");

// The slots of the area, each a line as the text type holds it.
class SortArea {
 public:
  explicit SortArea(platform::Host& host)
      : host_(host), block_(platform::HeapAllocate(host, kSortAreaSize)) {}
  ~SortArea() { platform::HeapFree(host_, block_); }
  SortArea(const SortArea&) = delete;
  SortArea& operator=(const SortArea&) = delete;

  bool Taken() const { return block_ != nullptr; }
  Text* Slots() { return static_cast<Text*>(block_); }

 private:
  platform::Host& host_;
  void* block_;
};

enum class ReadOutcome { kSortable, kLeaveAlone, kCannotOpen, kCannotRead };

// Reads the non-empty lines into the slots. Fewer than two, or as many as
// fill the last slot, are not sorted; nor is a file whose reading failed,
// as the lines past the failure would be lost.
ReadOutcome ReadLines(platform::Host& host, std::string_view path, Text* slots,
                      std::size_t* count) {
  TextReader reader(host);
  if (reader.Open(path) != platform::kNoError) return ReadOutcome::kCannotOpen;
  *count = 0;
  Text line;
  while (reader.ReadLine(&line)) {
    if (line.empty()) continue;
    new (&slots[*count]) Text(line);
    if (++*count == kSortSlots) return ReadOutcome::kLeaveAlone;
  }
  bool complete = reader.Error() == platform::kNoError;
  reader.Close();
  if (!complete) return ReadOutcome::kCannotRead;
  return *count >= 2 ? ReadOutcome::kSortable : ReadOutcome::kLeaveAlone;
}

// The sorted file is written completely beside the old one before it takes
// its place: a failed write leaves the old lines, not part of them.
bool WriteLines(platform::Host& host, std::string_view path, const Text* slots, std::size_t count) {
  std::string temporary = SortedTemporaryName(path);
  TextWriter out(host);
  if (out.Create(temporary) != platform::kNoError) return false;
  for (std::size_t i = 0; i < count; ++i) out.WriteLine(slots[i]);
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

bool SortContentsFile(platform::Host& host, RunSettings& settings, RunLog& log,
                      std::string_view path) {
  if (!settings.DoSort) return true;
  SortArea area(host);
  if (!area.Taken()) {
    log.LogLine(1, "Not enough memory for sort.");
    settings.DoSort = false;
    return true;
  }
  std::string file(path);  // whole: a cut path would sort another file
  std::size_t count = 0;
  switch (ReadLines(host, file, area.Slots(), &count)) {
    case ReadOutcome::kCannotOpen:
      log.LogLine(1, "Cannot find file to sort.");
      return false;
    case ReadOutcome::kCannotRead:
      log.LogLine(1, "Error reading CONTENTS.$$$ from disk for sort.");
      return false;
    case ReadOutcome::kLeaveAlone: return true;
    case ReadOutcome::kSortable: break;
  }
  // string_view compares bytes as unsigned values, a shorter prefix first.
  std::sort(area.Slots(), area.Slots() + count,
            [](const Text& a, const Text& b) { return a.view() < b.view(); });
  if (!WriteLines(host, file, area.Slots(), count)) {
    log.LogLine(1, "Error writing CONTENTS.$$$ to disk after sort.");
    return false;
  }
  return true;
}
