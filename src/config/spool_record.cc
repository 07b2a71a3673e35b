// The spool record: one line a field, one line an article.
//
//   Talvorn spool record 1
//   LASTCHECK 1043
//   HELDBACK 1044 2
//   1040 <device> <inode> <size> <seconds> <nanoseconds> <Message-ID or ->
//   1041 ?
//
// A line that does not read so makes the whole file no record: a record
// cut short or written over by hand is not trusted for any decision.
#include "config/spool_record.h"

#include <charconv>
#include <cstdint>
#include <vector>

#include "common/text.h"
#include "platform/platform.h"
#include "runlog/run_log.h"

namespace {

constexpr std::string_view kFirstLine = "Talvorn spool record 1";
constexpr std::size_t kBlock = 4096;
// Header lines end long before this; a body is never scanned.
constexpr std::size_t kHeaderLimit = 65536;

std::string BaseOf(std::string_view cfg_name) {
  return std::string(cfg_name.substr(0, cfg_name.find('.')).substr(0, 8));
}

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && line[at] == ' ') ++at;
    std::size_t end = line.find(' ', at);
    if (end == std::string_view::npos) end = line.size();
    if (end > at) words.push_back(line.substr(at, end - at));
    at = end;
  }
  return words;
}

template <typename Number>
bool ReadNumber(std::string_view word, Number* value) {
  auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), *value);
  return error == std::errc() && end == word.data() + word.size();
}

bool ReadArticle(const std::vector<std::string_view>& words, SpoolRecord* record) {
  MessageNumber number = 0;
  if (!ReadNumber(words[0], &number)) return false;
  RecordedArticle article;
  if (words.size() == 2 && words[1] == "?") {
    record->Articles[number] = article;
    return true;
  }
  platform::FileStatus& status = article.Status;
  if (words.size() != 7 || !ReadNumber(words[1], &status.device) ||
      !ReadNumber(words[2], &status.inode) || !ReadNumber(words[3], &status.size) ||
      !ReadNumber(words[4], &status.modified.seconds) ||
      !ReadNumber(words[5], &status.modified.nanoseconds)) {
    return false;
  }
  article.Known = true;
  if (words[6] != "-") article.MessageId = words[6];
  record->Articles[number] = std::move(article);
  return true;
}

bool ParseRecord(std::string_view text, SpoolRecord* record) {
  std::size_t at = 0;
  bool first = true;
  bool last_check = false;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) return false;  // cut short
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    if (first) {
      if (line != kFirstLine) return false;
      first = false;
      continue;
    }
    std::vector<std::string_view> words = Words(line);
    if (words.empty()) return false;
    if (words[0] == "LASTCHECK") {
      if (words.size() != 2 || !ReadNumber(words[1], &record->LastCheck)) return false;
      last_check = true;
    } else if (words[0] == "HELDBACK") {
      if (words.size() != 3 || !ReadNumber(words[1], &record->HeldBack) ||
          !ReadNumber(words[2], &record->HeldBackRuns)) {
        return false;
      }
    } else if (!ReadArticle(words, record)) {
      return false;
    }
  }
  return !first && last_check;
}

std::string RecordText(const SpoolRecord& record) {
  std::string text(kFirstLine);
  text += "\nLASTCHECK " + std::to_string(record.LastCheck) + "\n";
  if (record.HeldBackRuns > 0) {
    text += "HELDBACK " + std::to_string(record.HeldBack) + " " +
            std::to_string(record.HeldBackRuns) + "\n";
  }
  for (const auto& [number, article] : record.Articles) {
    text += std::to_string(number);
    if (!article.Known) {
      text += " ?\n";
      continue;
    }
    const platform::FileStatus& status = article.Status;
    text += " " + std::to_string(status.device) + " " + std::to_string(status.inode) + " " +
            std::to_string(status.size) + " " + std::to_string(status.modified.seconds) + " " +
            std::to_string(status.modified.nanoseconds) + " " +
            (article.MessageId.empty() ? std::string("-") : article.MessageId) + "\n";
  }
  return text;
}

// The first `limit` bytes of `path` (all of a shorter file); nothing when
// it cannot be opened or read.
std::optional<std::string> ReadStart(platform::Host& host, std::string_view path,
                                     std::size_t limit) {
  platform::FileHandle file;
  if (platform::OpenFile(host, path, platform::Access::kRead, &file,
                         platform::Sharing::kDenyNone) != platform::kNoError) {
    return std::nullopt;
  }
  std::string text;
  char block[kBlock];
  std::size_t done = 0;
  platform::DosError error = platform::kNoError;
  while (text.size() < limit &&
         (error = platform::ReadFile(host, file, block, sizeof block, &done)) ==
             platform::kNoError &&
         done > 0) {
    text.append(block, done);
  }
  platform::CloseFile(host, &file);
  if (error != platform::kNoError) return std::nullopt;
  return text;
}

// A file of the record's names is ours when it begins as a record does (or
// is the empty start of one that a crash cut short).
bool IsOurs(std::string_view text) {
  return std::string_view(kFirstLine).starts_with(text.substr(0, kFirstLine.size()));
}

bool NotWritten(RunLog& log, const std::string& path, std::string_view why) {
  log.LogLine(1, "Couldn't write the spool record " + path + ": " + std::string(why) +
                     "; the next run cannot tell a renumbered spool by it.");
  return false;
}

}  // namespace

ShortString<12> SpoolRecordName(std::string_view cfg_name) { return BaseOf(cfg_name) + ".SPL"; }

ShortString<12> SpoolRecordTemporaryName(std::string_view cfg_name) {
  return BaseOf(cfg_name) + ".SP$";
}

SpoolRecord ReadSpoolRecord(platform::Host& host, std::string_view home_dir,
                            std::string_view cfg_name) {
  SpoolRecord record;
  std::string path = std::string(home_dir) + SpoolRecordName(cfg_name).str();
  std::optional<std::string> text = ReadStart(host, path, SIZE_MAX);
  if (!text) {
    // Not there is no record; one that cannot be read is not known to be
    // anyone else's, and is written over as ours.
    return record;
  }
  if (!IsOurs(*text)) {
    record.Foreign = true;
    return record;
  }
  SpoolRecord parsed;
  if (ParseRecord(*text, &parsed)) {
    record = std::move(parsed);
    record.Loaded = true;
  }
  return record;
}

bool WriteSpoolRecord(platform::Host& host, std::string_view home_dir, std::string_view cfg_name,
                      const SpoolRecord& record, RunLog& log) {
  std::string home(home_dir);
  std::string path = platform::ResolveName(host, home + SpoolRecordName(cfg_name).str());
  std::string temporary =
      platform::ResolveName(host, home + SpoolRecordTemporaryName(cfg_name).str());
  if (record.Foreign) return NotWritten(log, path, "a file of that name is not one");
  std::optional<std::string> existing = ReadStart(host, temporary, kFirstLine.size());
  if (existing && !IsOurs(*existing)) {
    return NotWritten(log, path, "a file " + temporary + " is in the way");
  }
  std::string text = RecordText(record);
  platform::FileHandle file;
  if (platform::Failure failure = platform::CreateFile(host, temporary, &file); failure.failed()) {
    // The record is written beside itself first: name the file that failed.
    return NotWritten(log, path,
                      "cannot make " + temporary + ": " + platform::FailureReason(failure));
  }
  platform::Failure failure = platform::WriteFile(host, file, text.data(), text.size());
  if (!failure.failed()) failure = platform::SyncFile(host, file);
  failure = platform::FirstFailure(std::move(failure), platform::CloseFile(host, &file));
  if (!failure.failed()) failure = platform::ReplaceFile(host, temporary, path);
  if (failure.failed()) {
    platform::DeleteFile(host, temporary);
    return NotWritten(log, path, platform::FailureReason(failure));
  }
  if (platform::Failure synced = platform::SyncDirectory(host, home); synced.failed()) {
    return NotWritten(log, path, platform::FailureReason(synced));
  }
  return true;
}

std::optional<std::string> ReadMessageId(platform::Host& host, std::string_view path) {
  std::string text;
  platform::FileHandle file;
  if (platform::OpenFile(host, path, platform::Access::kRead, &file,
                         platform::Sharing::kDenyNone) != platform::kNoError) {
    return std::nullopt;
  }
  char block[kBlock];
  std::size_t done = 0;
  std::size_t scanned = 0;  // the whole lines looked at so far
  std::string id;
  bool ended = false;  // the headers' end, or the Message-ID, was met
  platform::DosError error = platform::kNoError;
  while (!ended && text.size() < kHeaderLimit &&
         (error = platform::ReadFile(host, file, block, sizeof block, &done)) ==
             platform::kNoError &&
         done > 0) {
    text.append(block, done);
    std::size_t end;
    while (!ended && (end = text.find('\n', scanned)) != std::string::npos) {
      std::string_view line(text.data() + scanned, end - scanned);
      scanned = end + 1;
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      if (line.size() > 11 && UpperText(line.substr(0, 11)) == "MESSAGE-ID:") {
        id = std::string(TrimBlanks(line.substr(11)));
        ended = true;
      } else if (line.empty()) {
        ended = true;
      }
    }
  }
  platform::CloseFile(host, &file);
  if (error != platform::kNoError) return std::nullopt;
  // Only what cannot break a line of the record is kept.
  for (char c : id) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7F) return std::string();
  }
  return id;
}

RecordedArticle IdentifyArticle(platform::Host& host, std::string_view path,
                                bool with_message_id, bool* missing) {
  RecordedArticle article;
  platform::DosError error = platform::GetFileStatus(host, path, &article.Status);
  if (missing != nullptr) {
    *missing = error == platform::kFileNotFound || error == platform::kPathNotFound;
  }
  if (error != platform::kNoError) return article;
  if (with_message_id) {
    std::optional<std::string> id = ReadMessageId(host, path);
    if (!id) return article;
    article.MessageId = *id;
  }
  article.Known = true;
  return article;
}

std::optional<std::string> OtherArticle(platform::Host& host, const RecordedArticle& recorded,
                                        std::string_view path) {
  if (!recorded.Known) return std::nullopt;
  RecordedArticle now = IdentifyArticle(host, path, false);
  if (!now.Known || now.Status == recorded.Status) return std::nullopt;
  if (!recorded.MessageId.empty()) {
    std::optional<std::string> id = ReadMessageId(host, path);
    if (!id || *id == recorded.MessageId) return std::nullopt;
    return id->empty() ? "it is another file, without the Message-ID " + recorded.MessageId
                       : "its Message-ID is " + *id + ", not " + recorded.MessageId;
  }
  return "it is another file than the one read";
}
