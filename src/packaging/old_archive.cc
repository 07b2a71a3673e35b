// Keeping the old archive while the archiver runs.
#include "packaging/old_archive.h"

#include <cctype>
#include <set>

#include "common/files.h"
#include "common/text.h"
#include "common/text_file.h"
#include "intake/work_directory.h"

namespace {

using platform::kNoError;

constexpr std::string_view kKeptSuffix = ".KEPT";
constexpr std::string_view kCopySuffix = ".$$$";
constexpr std::string_view kJournalHead = "Talvorn packing attempt of ";

std::string Join(std::string_view directory, std::string_view name) {
  return std::string(directory) + std::string(name);
}

bool SameName(std::string_view a, std::string_view b) { return UpperText(a) == UpperText(b); }

bool Holds(const std::set<std::string>& upper_names, std::string_view name) {
  return upper_names.contains(UpperText(name).str());
}

std::string JournalTemporary(std::string_view group) {
  return "!" + std::string(group) + ".$RN";
}

// The original name of a kept name of `group`, or empty.
std::string KeptOriginal(std::string_view kept, std::string_view group) {
  if (kept.size() <= 1 + kKeptSuffix.size() || kept[0] != '!' ||
      !SameName(kept.substr(kept.size() - kKeptSuffix.size()), kKeptSuffix)) {
    return "";
  }
  std::string_view original = kept.substr(1, kept.size() - 1 - kKeptSuffix.size());
  std::size_t dot = original.rfind('.');
  std::string_view base = dot == std::string_view::npos ? original : original.substr(0, dot);
  return SameName(base, group) ? std::string(original) : "";
}

}  // namespace

std::string KeptName(std::string_view name) {
  return "!" + std::string(name) + std::string(kKeptSuffix);
}

std::string JournalName(std::string_view group_) { return "!" + std::string(group_) + ".RUN"; }

bool IsArchiverTemporary(std::string_view name) {
  if (name.size() != 8 || !name.starts_with("zi")) return false;
  for (char c : name.substr(2)) {
    if (!std::isalnum(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

std::optional<BaseNameFile> MadeArchive(const std::vector<BaseNameFile>& before,
                                        const std::vector<BaseNameFile>& after) {
  std::optional<BaseNameFile> made;
  for (const BaseNameFile& file : after) {
    bool unchanged = false;
    for (const BaseNameFile& old : before) {
      unchanged = unchanged || (SameName(old.name, file.name) && old.status == file.status);
    }
    if (unchanged) continue;
    auto newer = [](const platform::FileTime& a, const platform::FileTime& b) {
      return a.seconds != b.seconds ? a.seconds > b.seconds : a.nanoseconds > b.nanoseconds;
    };
    if (!made || newer(file.status.modified, made->status.modified)) made = file;
  }
  return made;
}

// Whether the directory holds `name` in any spelling.
bool OldArchive::Has(std::string_view name) {
  if (names_ != nullptr) return !names_->Find(name).empty();
  return EntryExists(host_, Join(output_directory_, name));
}

// `name` as the directory spells it, or as given when it is not there.
std::string OldArchive::Spelled(std::string_view name) {
  std::string found = names_ != nullptr ? names_->Find(name) : "";
  return found.empty() ? std::string(name) : found;
}

// The new file `name`, which the directory does not hold, written whole
// as spelled: a name the directory lacks needs no search for another
// spelling when the listing has just shown that none is there.
platform::Failure OldArchive::MakeNew(std::string_view name, std::string_view text) {
  platform::Failure failure =
      platform::WriteNewFileExact(host_, Join(output_directory_, name), text);
  if (failure.failed()) return failure;
  if (names_ != nullptr) names_->Added(name);
  return {};
}

// `from` (as the directory spells it) takes the name `to`, which the
// directory does not hold.
platform::Failure OldArchive::MoveToNew(std::string_view from, std::string_view to) {
  platform::Failure failure = platform::MoveToNewNameExact(
      host_, Join(output_directory_, from), Join(output_directory_, to));
  if (failure.failed()) return failure;
  if (names_ != nullptr) {
    names_->Removed(from);
    names_->Added(to);
  }
  return {};
}

// A copy, not a second link: an archiver that changes its archive in
// place would change a link too. Written whole under a temporary name.
platform::Failure OldArchive::CopyWhole(std::string_view from, std::string_view to) {
  std::string temporary = std::string(to) + std::string(kCopySuffix);
  std::string temporary_path = Join(output_directory_, temporary);
  platform::FileHandle in, out;
  if (platform::Failure failure =
          platform::OpenFile(host_, Join(output_directory_, from), platform::Access::kRead, &in);
      failure.failed()) {
    return failure;
  }
  platform::Failure failure = MakeNew(temporary, "");
  if (!failure.failed()) {
    failure = platform::OpenFile(host_, temporary_path, platform::Access::kWrite, &out);
  }
  char buffer[65536];
  for (std::size_t done = sizeof buffer; !failure.failed() && done == sizeof buffer;) {
    failure = platform::ReadFile(host_, in, buffer, sizeof buffer, &done);
    if (!failure.failed() && done > 0) failure = platform::WriteFile(host_, out, buffer, done);
  }
  platform::CloseFile(host_, &in);
  if (out.IsOpen()) {
    failure = platform::FirstFailure(std::move(failure), platform::CloseFile(host_, &out));
  }
  if (!failure.failed()) failure = MoveToNew(temporary, to);
  if (failure.failed() && Has(temporary)) {
    platform::DeleteFile(host_, temporary_path);
    if (names_ != nullptr) names_->Removed(temporary);
  }
  return failure;
}

platform::Failure OldArchive::KeepOne(std::string_view name, bool move) {
  if (move) return MoveToNew(name, KeptName(name));
  return CopyWhole(name, KeptName(name));
}

// The kept file takes its name again, replacing what the archiver left
// there.
platform::Failure OldArchive::PutBack(std::string_view name) {
  std::string path = Join(output_directory_, name);
  std::string kept = Join(output_directory_, KeptName(name));
  if (!EntryExists(host_, kept)) return {};
  if (EntryExists(host_, path)) platform::SetReadOnly(host_, path, false);
  platform::Failure failure = platform::ReplaceFile(host_, kept, path);
  if (!failure.failed()) return {};
  if (RenamedAllTheSame(host_, kept, path)) return {};
  return failure;
}

// The names the journal recorded, upper-cased; false when there is none.
bool OldArchive::ReadJournal(std::set<std::string>* names) {
  if (!Has(JournalName(group_))) return false;
  std::string path = Join(output_directory_, Spelled(JournalName(group_)));
  TextReader reader(host_);
  if (reader.Open(path) != kNoError) return false;
  Text line;
  bool head = true;
  while (reader.ReadLine(&line)) {
    if (!head) names->insert(UpperText(line.view()).str());
    head = false;
  }
  reader.Close();
  return true;
}

// The journal is written whole under a temporary name and renamed into
// place, so that no crash leaves one that lacks a name: the undo it
// guides would take that file for the archiver's and delete it.
platform::Failure OldArchive::WriteJournal() {
  DirectoryNames own;
  const DirectoryNames* names = names_;
  if (names == nullptr) {
    if (platform::Failure failure = own.List(host_, output_directory_); failure.failed()) {
      return failure;
    }
    names = &own;
  }
  std::string text = std::string(kJournalHead) + std::string(group_) + "\r\n";
  for (const platform::FindEntry& entry : names->Entries()) text += entry.name + "\r\n";
  std::string temporary = JournalTemporary(group_);
  std::string journal = JournalName(group_);
  if (Has(temporary)) DeleteOwnFile(host_, Join(output_directory_, Spelled(temporary)));
  platform::Failure failure =
      platform::WriteNewFileExact(host_, Join(output_directory_, temporary), text);
  if (failure.failed()) return failure;
  std::string from = Join(output_directory_, temporary);
  failure = Has(journal)
                ? platform::ReplaceFile(host_, from, Join(output_directory_, Spelled(journal)))
                : platform::MoveToNewNameExact(host_, from, Join(output_directory_, journal));
  if (failure.failed()) {
    platform::DeleteFile(host_, from);
    return failure;
  }
  if (names_ != nullptr) names_->Added(journal);
  return {};
}

// The original names of `group`'s kept files; a copy cut short on its way
// to a kept name goes. `*listing` is the listing's failure when the
// directory could not be listed.
std::vector<std::string> OldArchive::KeptOriginals(platform::Failure* listing) {
  std::vector<platform::FindEntry> entries;
  if (names_ != nullptr) {
    for (const std::string& name : names_->Files("!*.*")) entries.push_back({name, 0});
    if (listing != nullptr) *listing = {};
  } else {
    platform::Failure failure =
        platform::ListDirectory(host_, Join(output_directory_, "!*.*"), 0, &entries);
    if (listing != nullptr) *listing = std::move(failure);
  }
  std::vector<std::string> originals;
  for (const platform::FindEntry& entry : entries) {
    std::string_view name = entry.name;
    bool partial = name.ends_with(kCopySuffix);
    if (partial) name.remove_suffix(kCopySuffix.size());
    std::string original = KeptOriginal(name, group_);
    if (original.empty()) continue;
    if (partial) {
      DeleteOwnFile(host_, Join(output_directory_, entry.name));
      if (names_ != nullptr) names_->Removed(entry.name);
    } else {
      originals.push_back(original);
    }
  }
  return originals;
}

void OldArchive::RemoveTemporaries(const std::set<std::string>& before) {
  std::vector<platform::FindEntry> entries;
  platform::ListDirectory(host_, Join(output_directory_, "*.*"), 0, &entries);
  for (const platform::FindEntry& entry : entries) {
    if (IsArchiverTemporary(entry.name) && !Holds(before, entry.name)) {
      DeleteOwnFile(host_, Join(output_directory_, entry.name));
    }
  }
}

// Back to the state the journal recorded: base-name files it did not hold
// go, kept ones come back, the archiver's temporaries go, the journal last.
// A kept file that cannot take its name again keeps the journal, so that
// the next attempt tries again: without it, the kept file would be taken
// for what a finished attempt left, and deleted.
platform::Failure OldArchive::UndoToJournal(const std::set<std::string>& before) {
  std::vector<BaseNameFile> now;
  ListBaseNameFiles(&now);
  for (const BaseNameFile& file : now) {
    if (!Holds(before, file.name)) DeleteOwnFile(host_, Join(output_directory_, file.name));
  }
  platform::Failure first;
  for (const std::string& original : KeptOriginals()) {
    first = platform::FirstFailure(std::move(first), PutBack(original));
  }
  if (first.failed()) return first;
  RemoveTemporaries(before);
  platform::DeleteFile(host_, Join(output_directory_, JournalName(group_)));
  return {};
}

platform::Failure OldArchive::ListBaseNameFiles(std::vector<BaseNameFile>* files) {
  files->clear();
  std::vector<platform::FindEntry> entries;
  std::string base = Join(output_directory_, group_);
  if (names_ != nullptr) {
    for (const std::string& name : names_->Files(std::string(group_) + ".*")) {
      entries.push_back({name, 0});
    }
  } else if (platform::Failure failure = platform::ListDirectory(host_, base + ".*", 0, &entries);
             failure.failed()) {
    return failure;
  }
  for (const platform::FindEntry& entry : entries) {
    if (SameName(entry.name, std::string(group_) + ".TIC")) continue;
    BaseNameFile file{entry.name, {}};
    if (platform::GetFileStatus(host_, Join(output_directory_, entry.name), &file.status) !=
        kNoError) {
      continue;  // gone meanwhile, or no plain file
    }
    files->push_back(file);
  }
  return {};
}

platform::Failure OldArchive::RecoverCutShortAttempt() {
  if (names_ != nullptr) {
    // Nothing to recover, as a night that ended well leaves it: no call.
    if (!Has(JournalName(group_)) && !Has(JournalTemporary(group_)) && KeptOriginals().empty()) {
      return {};
    }
    // What a crash left is undone by the steps that list for themselves;
    // the directory's names are then read afresh.
    DirectoryNames* names = names_;
    names_ = nullptr;
    platform::Failure failure = RecoverCutShortAttempt();
    names_ = names;
    platform::Failure listing = names_->List(host_, output_directory_);
    return platform::FirstFailure(std::move(failure), std::move(listing));
  }
  std::set<std::string> before;
  if (ReadJournal(&before)) {
    platform::Failure failure = UndoToJournal(before);
    if (failure.failed()) return failure;
  } else {
    for (const std::string& original : KeptOriginals()) {
      DeleteOwnFile(host_, Join(output_directory_, KeptName(original)));
    }
  }
  platform::DeleteFile(host_, Join(output_directory_, JournalTemporary(group_)));
  return {};
}

platform::Failure OldArchive::KeepOldFiles(const std::vector<BaseNameFile>& before,
                                           bool delete_first, std::string* not_kept,
                                           bool* put_back_later) {
  if (not_kept != nullptr) not_kept->clear();
  if (put_back_later != nullptr) *put_back_later = false;
  if (platform::Failure failure = WriteJournal(); failure.failed()) return failure;
  for (const BaseNameFile& file : before) {
    platform::Failure failure = KeepOne(file.name, delete_first);
    if (!failure.failed()) continue;
    if (not_kept != nullptr) *not_kept = file.name;
    std::set<std::string> names;
    ReadJournal(&names);
    // The undo lists for itself: what was kept so far is put back.
    DirectoryNames* shared = names_;
    names_ = nullptr;
    bool undone = !UndoToJournal(names).failed();
    names_ = shared;
    if (names_ != nullptr) names_->List(host_, output_directory_);
    if (!undone && put_back_later != nullptr) *put_back_later = true;
    return failure;
  }
  return {};
}

platform::Failure OldArchive::UndoAttempt(const std::vector<BaseNameFile>& before) {
  std::set<std::string> names;
  if (!ReadJournal(&names)) {
    for (const BaseNameFile& file : before) names.insert(UpperText(file.name).str());
  }
  return UndoToJournal(names);
}

platform::Failure OldArchive::FinishAttempt(const std::vector<BaseNameFile>& before) {
  for (const BaseNameFile& file : before) {
    std::string name = Spelled(KeptName(file.name));
    std::string kept = Join(output_directory_, name);
    platform::Failure failure = DeleteOwnFile(host_, kept);
    // Gone all the same, it is as good as deleted.
    if (failure.failed() && EntryExists(host_, kept)) return failure;
    if (names_ != nullptr) names_->Removed(name);
  }
  std::string journal = Spelled(JournalName(group_));
  platform::Failure failure = platform::DeleteFile(host_, Join(output_directory_, journal));
  if (!failure.failed() && names_ != nullptr) names_->Removed(journal);
  return failure;
}

platform::Failure OldArchive::FinishAnnouncedAttempt() {
  platform::Failure listing;
  std::vector<BaseNameFile> kept;
  for (const std::string& original : KeptOriginals(&listing)) kept.push_back({original, {}});
  if (listing.failed()) return listing;
  return FinishAttempt(kept);
}
