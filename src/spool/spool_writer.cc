#include "spool/spool_writer.h"

#include <algorithm>
#include <utility>

#include "spool/spool_numbers.h"

namespace spool {
namespace {

// A number taken by a writer that does not lock the spool is passed over;
// this many in a row mean something else is wrong.
constexpr int kLinkAttempts = 1000;

bool IsTemporaryName(std::string_view name) { return name.starts_with(kTemporaryPrefix); }

}  // namespace

SpoolWriter::SpoolWriter(platform::Host& host, std::string directory)
    : host_(host), directory_(std::move(directory)) {}

SpoolWriter::~SpoolWriter() { Discard(); }

int SpoolWriter::RemoveTemporaries() {
  std::vector<platform::FindEntry> entries;
  if (platform::ListDirectory(host_, directory_ + ".*", platform::kAttrHidden, &entries) !=
      platform::kNoError) {
    return -1;
  }
  int removed = 0;
  for (const platform::FindEntry& entry : entries) {
    if (!IsTemporaryName(entry.name) || (entry.attributes & platform::kAttrDirectory) != 0) {
      continue;
    }
    if (platform::DeleteFile(host_, directory_ + entry.name) == platform::kNoError) ++removed;
  }
  return removed;
}

platform::DosError SpoolWriter::Stage(std::string_view text) {
  std::string temporary = directory_;
  temporary += kTemporaryPrefix;
  temporary += std::to_string(++serial_);
  platform::FileHandle file;
  if (platform::DosError error = platform::CreateFile(host_, temporary, &file)) return error;
  platform::DosError error = platform::WriteFile(host_, file, text.data(), text.size());
  platform::DosError closed = platform::CloseFile(host_, &file);
  if (error == platform::kNoError) error = closed;
  if (error != platform::kNoError) {
    platform::DeleteFile(host_, temporary);
    return error;
  }
  staged_.push_back(std::move(temporary));
  return platform::kNoError;
}

platform::DosError SpoolWriter::Link(const std::string& temporary, std::int64_t* number) {
  if (next_ == 0) next_ = std::max(HighestNumber(host_, directory_), floor_) + 1;
  for (int attempt = 0; attempt < kLinkAttempts; ++attempt) {
    if (next_ > INT32_MAX) return platform::kAccessDenied;
    std::string target = NumberPath(directory_, next_);
    platform::DosError error = platform::RenameFile(host_, temporary, target);
    if (error == platform::kNoError) {
      *number = next_++;
      return platform::kNoError;
    }
    std::uint8_t attributes = 0;
    if (platform::GetAttributes(host_, target, &attributes) != platform::kNoError) return error;
    ++next_;  // someone else's file has that number
  }
  return platform::kAccessDenied;
}

void SpoolWriter::NoteWhole(const std::vector<std::int64_t>& numbers) {
  if (numbers.empty()) return;
  if (!whole_read_) {
    whole_ = ReadWholeNumbers(host_, directory_);
    whole_read_ = true;
  }
  WholeNumbers noted = whole_;
  for (std::int64_t number : numbers) {
    // A run of numbers goes on only while nothing else came between.
    if (noted.first <= noted.last && number == noted.last + 1) {
      noted.last = number;
    } else {
      noted = {number, number};
    }
  }
  // Without the record a reader only waits for these files to settle.
  if (WriteWholeNumbers(host_, directory_, noted) == platform::kNoError) whole_ = noted;
}

platform::DosError SpoolWriter::Commit(std::vector<std::int64_t>* numbers) {
  numbers->clear();
  if (staged_.empty()) return platform::kNoError;
  platform::DosError error = platform::SyncFileSystem(host_, directory_);
  std::size_t linked = 0;
  for (; error == platform::kNoError && linked < staged_.size(); ++linked) {
    std::int64_t number = 0;
    error = Link(staged_[linked], &number);
    if (error == platform::kNoError) numbers->push_back(number);
  }
  if (error != platform::kNoError && linked > 0) --linked;  // that one was not linked
  staged_.erase(staged_.begin(), staged_.begin() + static_cast<std::ptrdiff_t>(linked));
  Discard();
  NoteWhole(*numbers);
  return error;
}

void SpoolWriter::Discard() {
  for (const std::string& temporary : staged_) platform::DeleteFile(host_, temporary);
  staged_.clear();
}

}  // namespace spool
