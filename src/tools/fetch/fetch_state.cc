#include "tools/fetch/fetch_state.h"

#include "spool/replace_text.h"

namespace {

constexpr std::string_view kHeading = "talvorn-fetch state 1";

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

std::string FetchState::Text() const {
  std::string text(kHeading);
  text += "\nspool " + std::to_string(spool_high_) + "\n";
  for (const auto& [key, mark] : marks_) text += "mark " + key + " " + std::to_string(mark) + "\n";
  std::size_t size = text.size();
  for (std::size_t i = 0; i < history_.size(); ++i) size += history_.At(i).size() + 4;
  text.reserve(size);
  for (std::size_t i = 0; i < history_.size(); ++i) {
    text += "id ";
    text += history_.At(i);
    text += '\n';
  }
  return text;
}

bool FetchState::Parse(std::string_view text, std::string* problem) {
  int line_number = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) {
      *problem = "line " + std::to_string(line_number + 1) + ": cut off (no line end)";
      return false;
    }
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++line_number;
    auto refuse = [&] {
      *problem = "line " + std::to_string(line_number) + ": not a line of this file";
      return false;
    };
    std::uint64_t number = 0;
    if (line_number == 1) {
      if (line != kHeading) return refuse();
    } else if (line.starts_with("id ")) {
      Remember(line.substr(3));
    } else if (line.starts_with("mark ")) {
      // "mark SERVER GROUP N": neither name holds a blank.
      std::string_view rest = line.substr(5);
      std::size_t last_blank = rest.rfind(' ');
      if (last_blank == std::string_view::npos ||
          rest.substr(0, last_blank).find(' ') == std::string_view::npos ||
          !ParseNumber(rest.substr(last_blank + 1), &number)) {
        return refuse();
      }
      marks_[std::string(rest.substr(0, last_blank))] = number;
    } else if (line.starts_with("spool ")) {
      if (!ParseNumber(line.substr(6), &number) || number > INT32_MAX) return refuse();
      spool_high_ = static_cast<std::int64_t>(number);
    } else {
      return refuse();
    }
  }
  if (line_number == 0) {
    *problem = "line 1: empty";
    return false;
  }
  return true;
}

bool ReadFetchState(platform::Host& host, std::string_view path, FetchState* state,
                    std::string* problem) {
  platform::FileHandle file;
  platform::DosError error = platform::OpenFile(host, path, platform::Access::kRead, &file);
  if (error == platform::kFileNotFound) return true;
  std::string text;
  if (error == platform::kNoError) {
    char buffer[65536];
    std::size_t done = 0;
    do {
      error = platform::ReadFile(host, file, buffer, sizeof buffer, &done);
      text.append(buffer, done);
    } while (error == platform::kNoError && done == sizeof buffer);
    platform::CloseFile(host, &file);
  }
  if (error != platform::kNoError) {
    *problem = std::string(path) + ": cannot be read: " +
               platform::HostErrorText(host, platform::LastHostErrno(host));
    return false;
  }
  std::string what;
  if (!state->Parse(text, &what)) {
    *problem = std::string(path) + ":" + what.substr(5);
    return false;
  }
  return true;
}

platform::DosError WriteFetchState(platform::Host& host, std::string_view path,
                                   const FetchState& state) {
  // The temporary is named exactly as the host spells the file's path.
  std::string temporary = platform::ResolveName(host, path) + ".new";
  std::string text = state.Text();
  return spool::ReplaceWithText(host, temporary, path, text);
}
