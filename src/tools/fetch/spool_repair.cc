#include "tools/fetch/spool_repair.h"

#include <algorithm>
#include <vector>

#include "spool/spool_numbers.h"

namespace {

// Enough for any header's Message-ID line; the body is never needed.
constexpr std::size_t kHeaderBytes = 65536;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool StartsCaseBlind(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (Lower(text[i]) != Lower(prefix[i])) return false;
  }
  return true;
}

std::string ReadHead(platform::Host& host, const std::string& path) {
  platform::FileHandle file;
  if (platform::OpenFile(host, path, platform::Access::kRead, &file) != platform::kNoError) {
    return "";
  }
  std::string text(kHeaderBytes, '\0');
  std::size_t done = 0;
  platform::ReadFile(host, file, text.data(), text.size(), &done);
  platform::CloseFile(host, &file);
  text.resize(done);
  return text;
}

// The numbered entries of `directory`, ascending.
platform::Failure NumberedEntries(platform::Host& host, std::string_view directory,
                                  std::vector<std::int64_t>* numbers) {
  std::vector<platform::FindEntry> entries;
  if (platform::Failure failure =
          platform::ListDirectory(host, std::string(directory) + "*.", 0, &entries);
      failure.failed()) {
    return failure;
  }
  for (const platform::FindEntry& entry : entries) {
    std::int64_t number = spool::NameValue(entry.name);
    if (number > 0) numbers->push_back(number);
  }
  std::sort(numbers->begin(), numbers->end());
  return {};
}

}  // namespace

std::string HeaderMessageId(std::string_view article) {
  std::size_t at = 0;
  while (at < article.size()) {
    std::size_t end = article.find('\n', at);
    std::string_view line = article.substr(at, end == std::string_view::npos ? end : end - at);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) break;  // the end of the header
    if (StartsCaseBlind(line, "message-id:")) {
      std::string_view value = line.substr(11);
      std::size_t first = value.find_first_not_of(" \t");
      if (first == std::string_view::npos) return "";
      value = value.substr(first);
      std::size_t last = value.find_last_not_of(" \t");
      return std::string(value.substr(0, last + 1));
    }
    if (end == std::string_view::npos) break;
    at = end + 1;
  }
  return "";
}

RepairResult RepairSpool(platform::Host& host, spool::SpoolWriter& writer, FetchState& state) {
  RepairResult result;
  platform::Failure failure;
  result.temporaries_removed = writer.RemoveTemporaries(&failure);
  std::vector<std::int64_t> numbers;
  if (result.temporaries_removed >= 0) failure = NumberedEntries(host, writer.Directory(), &numbers);
  if (failure.failed()) {
    result.ok = false;
    result.problem =
        "cannot list the spool " + writer.Directory() + ": " + platform::FailureReason(failure);
    result.temporaries_removed = std::max(result.temporaries_removed, 0);
    return result;
  }
  for (std::int64_t number : numbers) {
    if (number <= state.SpoolHigh()) continue;
    std::string id = HeaderMessageId(ReadHead(host, spool::NumberPath(writer.Directory(), number)));
    if (state.Remember(id)) ++result.articles_taken_in;
  }
  if (!numbers.empty()) state.SetSpoolHigh(std::max(state.SpoolHigh(), numbers.back()));
  return result;
}

ExpiryResult ExpireArticles(platform::Host& host, std::string_view directory, int keep_days,
                            std::int64_t last_check, std::int64_t now) {
  ExpiryResult result;
  std::vector<std::int64_t> numbers;
  if (platform::Failure failure = NumberedEntries(host, directory, &numbers); failure.failed()) {
    result.ok = false;
    result.problem =
        "cannot list the spool " + std::string(directory) + ": " + platform::FailureReason(failure);
    return result;
  }
  if (!numbers.empty()) numbers.pop_back();  // the highest stays
  const std::int64_t before = now - std::int64_t(keep_days) * 86400;
  for (std::int64_t number : numbers) {
    if (number > last_check) break;
    std::string path = spool::NumberPath(directory, number);
    platform::FileStatus status;
    if (platform::GetFileStatus(host, path, &status) != platform::kNoError) continue;
    if (status.modified.seconds >= before) continue;
    if (platform::Failure failure = platform::DeleteFile(host, path); !failure.failed()) {
      ++result.removed;
    } else {
      result.ok = false;
      result.problem = "cannot remove " + path + ": " + platform::FailureReason(failure);
    }
  }
  return result;
}
