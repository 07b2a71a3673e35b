// Lists kept open for the run.
#include "intake/kept_lists.h"

#include <algorithm>
#include <utility>

#include "common/text.h"
#include "common/text_file.h"
#include "intake/text_appends.h"

namespace {

constexpr char kCtrlZ = 0x1A;
constexpr std::size_t kEndOfFileSearch = 128;

// Open lists at most: a run of many groups keeps the latest ones open, well
// below the host's limit on open files.
constexpr std::size_t kMostKept = 48;

// The lines a TextReader reads of `text` (which ends before any Ctrl-Z),
// upper-cased into `*lines`.
void AddLines(std::string_view text, std::set<std::string>* lines) {
  // CR LF, a lone CR and a lone LF each end one line: "A\r\nB\rC" gives A, B and C.
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
    lines->insert(UpperText(text.substr(at, end - at)).str());
    at = end;
    if (at < text.size() && text[at] == '\r') {
      ++at;
      if (at < text.size() && text[at] == '\n') ++at;
    } else if (at < text.size()) {
      ++at;
    }
  }
}

// The whole of the open `file`, from where it stands.
platform::Failure ReadWhole(platform::Host& host, platform::FileHandle file, std::string* text) {
  char block[kHostTextBuffer];
  while (true) {
    std::size_t got = 0;
    if (platform::Failure failure = platform::ReadFile(host, file, block, sizeof block, &got);
        failure.failed()) {
      return failure;
    }
    text->append(block, got);
    // Less than asked for only at the end (platform::ReadFile).
    if (got < sizeof block) return {};
  }
}

}  // namespace

// The pointer stays good while other lists are added, as map nodes do not move, but opening
// another list may close this one to keep the number down. Use it before the next call.
KeptLists::List* KeptLists::Opened(platform::Host& host, const std::string& list,
                                   platform::Failure* failure) {
  *failure = {};
  if (auto at = lists_.find(list); at != lists_.end()) {
    at->second.used = ++uses_;
    return &at->second;
  }
  platform::FileHandle file;
  bool created = false;
  platform::Failure error = platform::OpenOrCreateFile(host, list, &file, &created);
  std::string text;
  if (!error.failed() && !created) error = ReadWhole(host, file, &text);
  // Appending first cuts the file before the first Ctrl-Z among its last
  // 128 bytes; a reader stops at the first Ctrl-Z anywhere.
  std::size_t search = text.size() > kEndOfFileSearch ? text.size() - kEndOfFileSearch : 0;
  // In a list of 300 bytes the search starts at 172: a Ctrl-Z at 290 is found and the file cut to
  // 290 bytes, while one at 100 stays where it is.
  if (std::size_t mark = text.find(kCtrlZ, search); !error.failed() && mark != std::string::npos) {
    error = platform::SeekFile(host, file, static_cast<std::int64_t>(mark),
                               platform::SeekFrom::kStart);
    if (!error.failed()) error = platform::TruncateFile(host, file);
    // The text is cut like the file, so the lines taken from it below match what is left on disk.
    text.resize(mark);
  }
  List kept;
  if (!error.failed()) error = platform::HoldOpenFile(host, &file, &kept.file);
  if (error.failed()) {
    *failure = std::move(error);
    if (file.IsOpen()) platform::CloseFile(host, &file);
    return nullptr;
  }
  std::size_t first_mark = text.find(kCtrlZ);
  // A Ctrl-Z still here lies before the last 128 bytes. Readers stop at it, so the lines after it,
  // and those added later, must not count as entries.
  kept.hidden = first_mark != std::string::npos;
  std::string_view seen = std::string_view(text).substr(0, first_mark);
  AddLines(seen, &kept.lines);
  // An entry added runs on from a last line that has no line end.
  if (!seen.empty() && seen.back() != '\n' && seen.back() != '\r') {
    std::size_t start = seen.find_last_of("\r\n");
    kept.open_line = seen.substr(start == std::string_view::npos ? 0 : start + 1);
  }
  kept.used = ++uses_;
  // The new list is not in the map yet, so it cannot be picked as the oldest. A failure in closing
  // the one picked is kept for CloseAll.
  if (lists_.size() >= kMostKept) {
    auto oldest = std::min_element(lists_.begin(), lists_.end(), [](const auto& a, const auto& b) {
      return a.second.used < b.second.used;
    });
    CloseList(host, oldest);
  }
  return &lists_.emplace(list, std::move(kept)).first->second;
}

bool KeptLists::HasEntry(platform::Host& host, const std::string& list, std::string_view key,
                         platform::Failure* unreadable) {
  List* kept = Opened(host, list, unreadable);
  if (kept == nullptr) {
    // A list this user may not write (read-only, say) is still read.
    if (unreadable->error != platform::kAccessDenied) return false;
    *unreadable = {};
    TextReader reader(host);
    if (platform::Failure failure = reader.Open(list); failure.failed()) {
      *unreadable = std::move(failure);
      return false;
    }
    Text upper = UpperText(key);
    // The blank ends the name, so that FAQ.FAQ does not match a line for FAQ.FAQ2.
    upper += " ";
    std::string line;
    while (reader.ReadLine(&line)) {
      if (UpperText(line).view().starts_with(upper.view())) return true;
    }
    *unreadable = reader.FirstFailure();
    return false;
  }
  Text upper = UpperText(key);
  upper += " ";
  std::string wanted = upper.str();
  // The set is sorted, so if any line begins with `wanted`, the first one not less than it does.
  // One look is enough.
  auto at = kept->lines.lower_bound(wanted);
  return at != kept->lines.end() && at->starts_with(wanted);
}

platform::Failure KeptLists::Add(platform::Host& host, const std::string& list,
                                 std::string_view name, std::string_view description) {
  platform::Failure failure;
  List* kept = Opened(host, list, &failure);
  if (kept == nullptr) {
    if (failure.error != platform::kAccessDenied) return failure;
    return AppendDescription(host, list, name, description);
  }
  std::string entry = std::string(name) + " " + std::string(description);
  std::string line = entry + "\r\n";
  std::string_view bytes = line;
  // The size before the write is the point to cut back to, whichever of the two writes fails.
  std::int64_t start = kept->file.Size();
  failure = kept->file.Append(host, bytes.substr(0, kDefaultTextBuffer));
  if (!failure.failed() && bytes.size() > kDefaultTextBuffer) {
    failure = kept->file.Append(host, bytes.substr(kDefaultTextBuffer));
  }
  if (failure.failed()) {
    kept->file.CutBack(host, start);
    // If the file did not stay open after the cut, the list is dropped, and its next use opens and
    // reads it again.
    if (!kept->file.IsOpen()) lists_.erase(list);
    return failure;
  }
  // The set must show what a reader would see. After an unfinished last line "OLD", the entry
  // "NEW.FAQ x" is stored as "OLDNEW.FAQ X", one line; the line end just written means the next
  // entry starts clean.
  if (!kept->hidden) kept->lines.insert(UpperText(kept->open_line + entry).str());
  kept->open_line.clear();
  return {};
}

// Only the first failure is kept; later ones do not replace it. The list is erased even when
// closing it failed, so `at` is invalid afterwards.
void KeptLists::CloseList(platform::Host& host, std::map<std::string, List>::iterator at) {
  if (at->second.file.IsOpen()) {
    if (platform::Failure failure = at->second.file.Close(host);
        failure.failed() && !close_failure_.failed()) {
      close_failure_ = std::move(failure);
    }
  }
  lists_.erase(at);
}

void KeptLists::Close(platform::Host& host, const std::string& list) {
  if (auto at = lists_.find(list); at != lists_.end()) CloseList(host, at);
}

void KeptLists::CloseIn(platform::Host& host, std::string_view directory) {
  // With the separator at its end the prefix for FOOD does not take in the lists of FOOD2. Paths
  // sharing a prefix stand together in the map, so the loop can stop at the first other one.
  std::string prefix = std::string(directory) + platform::kPathSeparator;
  for (auto at = lists_.lower_bound(prefix); at != lists_.end() && at->first.starts_with(prefix);) {
    // The iterator moves on before CloseList erases the element it pointed to.
    CloseList(host, at++);
  }
}

platform::Failure KeptLists::CloseAll(platform::Host& host) {
  while (!lists_.empty()) CloseList(host, lists_.begin());
  // Handing the failure out also clears it, so a later call reports only what failed since.
  return std::exchange(close_failure_, {});
}
