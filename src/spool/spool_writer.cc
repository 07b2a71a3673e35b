#include "spool/spool_writer.h"

#include <algorithm>
#include <cerrno>
#include <utility>

#include "spool/spool_numbers.h"

namespace spool {
namespace {

// A number taken by a writer that does not lock the spool is passed over;
// this many in a row mean something else is wrong.
constexpr int kLinkAttempts = 1000;

// Files without a name stay open until they are linked, two batches at
// most (one syncing, one staged). They leave this many descriptors of the
// process's limit free, so that a connection made again mid-batch, the
// log and the state file still get theirs; past that a file is written
// under a temporary name.
constexpr std::size_t kDescriptorsKept = 128;
constexpr std::size_t kMostUnnamed = 4096;

bool IsTemporaryName(std::string_view name) { return name.starts_with(kTemporaryPrefix); }

}  // namespace

SpoolWriter::SpoolWriter(platform::Host& host, std::string directory)
    : host_(host), directory_(std::move(directory)) {
  // The writer's own names are taken exactly as spelled, so the directory
  // is spelled as the host has it.
  std::string resolved = platform::ResolveName(host_, directory_);
  if (!resolved.empty() && resolved.back() != '/') resolved += '/';
  if (!resolved.empty()) directory_ = std::move(resolved);
}

SpoolWriter::~SpoolWriter() {
  Drop(&syncing_);
  Discard();
}

int SpoolWriter::RemoveTemporaries(platform::Failure* listing) {
  std::vector<platform::FindEntry> entries;
  if (platform::Failure failure =
          platform::ListDirectory(host_, directory_ + ".*", platform::kAttrHidden, &entries);
      failure.failed()) {
    if (listing != nullptr) *listing = std::move(failure);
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

platform::Failure SpoolWriter::Stage(std::string_view text) {
  if (most_unnamed_ == 0) {
    std::size_t limit = platform::RaiseOpenFileLimit(host_);
    most_unnamed_ = limit > kDescriptorsKept ? std::min(limit - kDescriptorsKept, kMostUnnamed) : 1;
  }
  if (!unnamed_unsupported_ && unnamed_ < most_unnamed_) {
    Staged staged;
    bool unsupported = false;
    platform::Failure failure =
        platform::WriteUnnamedFile(host_, directory_, text, &staged.file, &unsupported);
    if (!failure.failed()) {
      staged_.push_back(std::move(staged));
      ++unnamed_;
      return {};
    }
    if (unsupported) {
      unnamed_unsupported_ = true;
    } else if (failure.error != platform::kTooManyOpenFiles) {
      return failure;
    }
  }
  return StageNamed(text);
}

platform::Failure SpoolWriter::StageNamed(std::string_view text) {
  // A temporary of that name left behind (one the repair could not take
  // away) is passed over, not written into.
  for (int attempt = 0;; ++attempt) {
    std::string temporary = directory_;
    temporary += kTemporaryPrefix;
    temporary += std::to_string(++serial_);
    platform::Failure failure = platform::WriteNewFileExact(host_, temporary, text);
    if (!failure.failed()) {
      staged_.push_back(Staged{{}, std::move(temporary)});
      return {};
    }
    if (failure.host_errno != EEXIST || attempt + 1 >= kLinkAttempts) return failure;
  }
}

platform::Failure SpoolWriter::Link(Staged& staged, std::int64_t* number) {
  if (next_ == 0) next_ = std::max(HighestNumber(host_, directory_), floor_) + 1;
  for (int attempt = 0; attempt < kLinkAttempts; ++attempt) {
    if (next_ > INT32_MAX) return platform::Failure{platform::kAccessDenied, 0, "link", directory_};
    std::string path = NumberPath(directory_, next_);
    platform::Failure failure = staged.file.IsOpen()
                                    ? platform::NameUnnamedFile(host_, &staged.file, path)
                                    : platform::MoveToNewNameExact(host_, staged.temporary, path);
    if (!failure.failed()) {
      *number = next_++;
      return {};
    }
    if (failure.host_errno != EEXIST) return failure;
    ++next_;  // someone else's file has that number
  }
  return platform::Failure{platform::kAccessDenied, 0, "link", directory_};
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

platform::Failure SpoolWriter::Commit(std::vector<std::int64_t>* numbers) {
  numbers->clear();
  if (platform::Failure failure = BeginCommit(); failure.failed()) return failure;
  return FinishCommit(numbers);
}

platform::Failure SpoolWriter::BeginCommit() {
  if (CommitUnderWay()) return platform::Failure{platform::kAccessDenied, 0, "commit", directory_};
  if (staged_.empty()) return {};
  syncing_ = std::move(staged_);
  staged_.clear();
  platform::Failure failure = sync_.Begin(host_, directory_);
  if (failure.failed()) Drop(&syncing_);
  return failure;
}

platform::Failure SpoolWriter::FinishCommit(std::vector<std::int64_t>* numbers) {
  numbers->clear();
  platform::Failure failure = sync_.Finish(host_);
  std::size_t linked = 0;
  for (; !failure.failed() && linked < syncing_.size(); ++linked) {
    std::int64_t number = 0;
    failure = Link(syncing_[linked], &number);
    if (!failure.failed()) numbers->push_back(number);
  }
  if (failure.failed() && linked > 0) --linked;  // that one was not linked
  for (std::size_t i = 0; i < linked; ++i) {
    if (syncing_[i].temporary.empty()) --unnamed_;
  }
  syncing_.erase(syncing_.begin(), syncing_.begin() + static_cast<std::ptrdiff_t>(linked));
  Drop(&syncing_);
  NoteWhole(*numbers);
  return failure;
}

void SpoolWriter::Discard() { Drop(&staged_); }

void SpoolWriter::Drop(std::vector<Staged>* files) {
  // A file without a name goes with its descriptor.
  for (const Staged& staged : *files) {
    if (staged.temporary.empty()) {
      --unnamed_;
    } else {
      platform::DeleteFile(host_, staged.temporary);
    }
  }
  files->clear();
}

}  // namespace spool
