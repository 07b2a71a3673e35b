#include "tools/fetch/fetch_state.h"

#include <algorithm>

#include "packaging/crc32/crc32.h"
#include "spool/replace_text.h"

namespace {

// The file in records; the first form held one list of lines, no checks.
constexpr std::string_view kHeading = "talvorn-fetch state 2";
constexpr std::string_view kFirstHeading = "talvorn-fetch state 1";
// "check XXXXXXXX" and its line end
constexpr std::size_t kCheckLine = 15;

// The line that ends a record whose text has the CRC-32 register `crc`
// (preset, not yet inverted).
std::string CheckLineOf(std::uint32_t crc) {
  crc ^= 0xFFFFFFFFu;
  static const char kDigits[] = "0123456789ABCDEF";
  std::string line = "check ";
  for (int shift = 28; shift >= 0; shift -= 4) line += kDigits[(crc >> shift) & 0xF];
  line += '\n';
  return line;
}

// The line that ends `record`.
std::string CheckLine(std::string_view record) {
  return CheckLineOf(UpdateCrc32Fast(0xFFFFFFFFu, record.data(), record.size()));
}

std::string MarkKey(std::string_view server, std::string_view group) {
  std::string key(server);
  key += ' ';
  key += group;
  return key;
}

bool ParseNumber(std::string_view text, std::uint64_t* value) {
  if (text.empty() || text.size() > 19) return false;
  std::uint64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + static_cast<std::uint64_t>(c - '0');
  }
  *value = result;
  return true;
}

}  // namespace

bool FetchState::Mark(std::string_view server, std::string_view group,
                      std::uint64_t* mark) const {
  auto found = marks_.find(MarkKey(server, group));
  if (found == marks_.end()) return false;
  *mark = found->second;
  return true;
}

void FetchState::SetMark(std::string_view server, std::string_view group, std::uint64_t mark) {
  marks_[MarkKey(server, group)] = mark;
}

bool FetchState::Knows(std::string_view message_id) const {
  return history_.Contains(message_id);
}

bool FetchState::Remember(std::string_view message_id) {
  if (message_id.empty() || message_id.find_first_of(std::string_view("\r\n\0", 3)) !=
                                std::string_view::npos) {
    return false;
  }
  return history_.Add(message_id);
}

std::string FetchState::Record(std::size_t first_id) const {
  std::string text = "spool " + std::to_string(spool_high_) + "\n";
  for (const auto& [key, mark] : marks_) text += "mark " + key + " " + std::to_string(mark) + "\n";
  std::size_t size = text.size() + kCheckLine;
  for (std::size_t i = first_id; i < history_.size(); ++i) size += history_.At(i).size() + 4;
  text.reserve(size);
  for (std::size_t i = first_id; i < history_.size(); ++i) {
    text += "id ";
    text += history_.At(i);
    text += '\n';
  }
  text += CheckLine(text);
  return text;
}

std::string FetchState::Text() const {
  std::string text(kHeading);
  text += '\n';
  text += Record(0);
  return text;
}

std::uint64_t FetchState::FreshBytes() const {
  // The heading, a spool line of at most 32 octets, the check line, the
  // IDs with "id " and a line end, and a mark line of at most 27 octets
  // beside its key.
  std::uint64_t bytes =
      kHeading.size() + 1 + 32 + kCheckLine + history_.bytes() + 4 * history_.size();
  for (const auto& [key, mark] : marks_) bytes += key.size() + 27;
  return bytes;
}

// One line of a record: false when it does not read as written. With
// `apply` false the line is only checked.
bool FetchState::ReadLine(std::string_view line, bool apply) {
  std::uint64_t number = 0;
  if (line.starts_with("id ")) {
    if (apply) Remember(line.substr(3));
  } else if (line.starts_with("mark ")) {
    // "mark SERVER GROUP N": neither name holds a blank.
    std::string_view rest = line.substr(5);
    std::size_t last_blank = rest.rfind(' ');
    if (last_blank == std::string_view::npos ||
        rest.substr(0, last_blank).find(' ') == std::string_view::npos ||
        !ParseNumber(rest.substr(last_blank + 1), &number)) {
      return false;
    }
    if (apply) marks_[std::string(rest.substr(0, last_blank))] = number;
  } else if (line.starts_with("spool ")) {
    if (!ParseNumber(line.substr(6), &number) || number > INT32_MAX) return false;
    if (apply) spool_high_ = static_cast<std::int64_t>(number);
  } else {
    return false;
  }
  return true;
}

bool FetchState::Parse(std::string_view text, std::string* problem) {
  return Parse(
      [text](const LineSink& each) {
        for (std::size_t at = 0; at < text.size();) {
          std::size_t end = text.find('\n', at);
          if (end == std::string_view::npos) {
            each(text.substr(at), false);
            break;
          }
          each(text.substr(at, end - at), true);
          at = end + 1;
        }
        return true;
      },
      problem);
}

// Two passes over the lines, so that no more than a line of the file is
// held: the first checks the lines and the records and finds where the
// good records end, the second takes in what they hold.
bool FetchState::Parse(const LineSource& source, std::string* problem) {
  int line_number = 0, refused_line = 0;
  const char* refusal = nullptr;
  bool in_records = false, unreadable = false, stopped = false;
  int good_lines = 1;  // the lines through the last good record
  std::uint64_t offset = 0, lines = 0;
  std::uint32_t crc = 0xFFFFFFFFu;
  on_disk_ = OnDisk{};
  auto refuse = [&](int number, const char* what) {
    if (refusal == nullptr) {
      refused_line = number;
      refusal = what;
    }
    stopped = true;
  };
  bool read = source([&](std::string_view line, bool ended) {
    if (stopped) return;
    ++line_number;
    offset += line.size() + (ended ? 1 : 0);
    ++lines;
    if (line_number == 1) {
      if (!ended) return refuse(1, "cut off (no line end)");
      if (line != kHeading && line != kFirstHeading) return refuse(1, "not a line of this file");
      in_records = line == kHeading;
      on_disk_.good_bytes = offset;
      return;
    }
    if (!in_records) {
      if (!ended) return refuse(line_number, "cut off (no line end)");
      if (!ReadLine(line, false)) return refuse(line_number, "not a line of this file");
      return;
    }
    // A torn last record, or a record that fails its check, ends what is
    // read: it and what comes after it were not all written (a file
    // system may keep a later write and lose an earlier one). The state
    // is then that of the record before it, and the start-up repair takes
    // in from the spool what reached it since.
    if (!ended) {
      stopped = true;
      return;
    }
    if (!line.starts_with("check ")) {
      if (!ReadLine(line, false)) unreadable = true;
      crc = UpdateCrc32Fast(crc, line.data(), line.size());
      crc = UpdateCrc32Fast(crc, "\n", 1);
      return;
    }
    if (unreadable || line != std::string_view(CheckLineOf(crc)).substr(0, kCheckLine - 1)) {
      stopped = true;
      return;
    }
    crc = 0xFFFFFFFFu;
    good_lines = line_number;
    on_disk_.good_bytes = offset;
  });
  if (!read) {
    *problem = "";
    return false;
  }
  if (refusal != nullptr) {
    *problem = "line " + std::to_string(refused_line) + ": " + refusal;
    return false;
  }
  if (line_number == 0) {
    *problem = "line 1: empty";
    return false;
  }
  const std::uint64_t size = offset;
  // At most a line per ID, and fewer octets of IDs than of the file.
  history_.Reserve(history_.size() + lines, history_.bytes() + size);
  line_number = 0;
  bool record_begins = true;
  read = source([&](std::string_view line, bool) {
    ++line_number;
    if (line_number == 1 || (in_records && line_number > good_lines)) return;
    if (in_records && line.starts_with("check ")) {
      record_begins = true;
      return;
    }
    // Each record holds the whole marks.
    if (in_records && record_begins) marks_.clear();
    record_begins = false;
    ReadLine(line, true);
  });
  if (!read) {
    *problem = "";
    return false;
  }
  on_disk_.in_records = in_records;
  on_disk_.torn_tail = in_records && on_disk_.good_bytes < size;
  on_disk_.ids = history_.size();
  return true;
}

bool ReadFetchState(platform::Host& host, std::string_view path, FetchState* state,
                    std::string* problem) {
  platform::FileHandle file;
  platform::Failure error = platform::OpenFile(host, path, platform::Access::kRead, &file);
  if (error.error == platform::kFileNotFound) return true;
  // The file from its start, a piece at a time, in lines.
  auto lines = [&](const FetchState::LineSink& each) {
    error = platform::SeekFile(host, file, 0, platform::SeekFrom::kStart);
    std::string buffer(65536, '\0');
    std::string carry;  // a line begun in the piece before
    std::size_t done = 0;
    while (!error.failed()) {
      error = platform::ReadFile(host, file, buffer.data(), buffer.size(), &done);
      if (error.failed()) break;
      std::string_view piece(buffer.data(), done);
      for (std::size_t at = 0; at < piece.size();) {
        std::size_t end = piece.find('\n', at);
        if (end == std::string_view::npos) {
          carry.append(piece.substr(at));
          break;
        }
        if (carry.empty()) {
          each(piece.substr(at, end - at), true);
        } else {
          carry.append(piece.substr(at, end - at));
          each(carry, true);
          carry.clear();
        }
        at = end + 1;
      }
      if (done < buffer.size()) {
        if (!carry.empty()) each(carry, false);
        break;
      }
    }
    return !error.failed();
  };
  std::string what;
  bool parsed = !error.failed() && state->Parse(lines, &what);
  if (file.IsOpen()) platform::CloseFile(host, &file);
  if (error.failed()) {
    *problem = std::string(path) + ": cannot be read: " + platform::FailureReason(error);
    return false;
  }
  if (!parsed) {
    *problem = std::string(path) + ":" + what.substr(5);
    return false;
  }
  return true;
}

platform::Failure WriteFetchState(platform::Host& host, std::string_view path,
                                  FetchState& state) {
  FetchState::OnDisk on_disk = state.on_disk();
  std::string record;
  if (on_disk.in_records) record = state.Record(on_disk.ids);
  // Written afresh when the records have grown to twice what one would be
  // (the marks repeated in each), so that the file stays in proportion.
  if (!on_disk.in_records ||
      on_disk.good_bytes + record.size() > 2 * state.FreshBytes() + 65536) {
    // The temporary is named exactly as the host spells the file's path.
    std::string temporary = platform::ResolveName(host, path) + ".new";
    std::string text = state.Text();
    platform::Failure error = spool::ReplaceWithText(host, temporary, path, text);
    if (!error.failed()) {
      state.SetOnDisk({true, false, text.size(), state.HistorySize()});
    }
    return error;
  }
  platform::FileHandle file;
  platform::Failure error = platform::OpenFile(host, path, platform::Access::kReadWrite, &file);
  if (error.failed()) return error;
  // After the last good record: a torn one is cut off first.
  error = platform::SeekFile(host, file, static_cast<std::int64_t>(on_disk.good_bytes),
                             platform::SeekFrom::kStart);
  if (!error.failed() && on_disk.torn_tail) error = platform::TruncateFile(host, file);
  if (!error.failed()) error = platform::WriteFile(host, file, record.data(), record.size());
  error = platform::FirstFailure(std::move(error), platform::CloseFile(host, &file));
  if (error.failed()) {
    // What part of the record reached the file is not known.
    on_disk.torn_tail = true;
    state.SetOnDisk(on_disk);
    return error;
  }
  state.SetOnDisk({true, false, on_disk.good_bytes + record.size(), state.HistorySize()});
  return {};
}
