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

// A copy, not a second link: an archiver that changes its archive in
// place would change a link too. Written whole under a temporary name.
platform::Failure CopyWhole(platform::Host& host, const std::string& from,
                            const std::string& to) {
  std::string temporary = to + std::string(kCopySuffix);
  platform::FileHandle in, out;
  if (platform::DosError error = platform::OpenFile(host, from, platform::Access::kRead, &in)) {
    return platform::FailureOf(host, error);
  }
  platform::DosError error = platform::CreateFile(host, temporary, &out);
  char buffer[65536];
  for (std::size_t done = sizeof buffer; !error && done == sizeof buffer;) {
    error = platform::ReadFile(host, in, buffer, sizeof buffer, &done);
    if (!error && done > 0) error = platform::WriteFile(host, out, buffer, done);
  }
  platform::Failure failure = platform::FailureOf(host, error);
  platform::CloseFile(host, &in);
  if (out.IsOpen()) {
    failure = platform::FirstFailure(std::move(failure),
                                     platform::FailureOf(host, platform::CloseFile(host, &out)));
  }
  if (!failure.failed()) failure = platform::FailureOf(host, platform::RenameFile(host, temporary, to));
  if (failure.failed()) platform::DeleteFile(host, temporary);
  return failure;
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

platform::Failure OldArchive::KeepOne(std::string_view name, bool move) {
  std::string path = Join(output_directory_, name);
  std::string kept = Join(output_directory_, KeptName(name));
  if (move) return platform::FailureOf(host_, platform::RenameFile(host_, path, kept));
  return CopyWhole(host_, path, kept);
}

// The kept file takes its name again, replacing what the archiver left
// there.
platform::Failure OldArchive::PutBack(std::string_view name) {
  std::string path = Join(output_directory_, name);
  std::string kept = Join(output_directory_, KeptName(name));
  if (!EntryExists(host_, kept)) return {};
  if (EntryExists(host_, path)) platform::SetReadOnly(host_, path, false);
  platform::DosError error = platform::ReplaceFile(host_, kept, path);
  if (error == kNoError) return {};
  // Taken before the look that follows, which fails in its own way.
  platform::Failure failure = platform::FailureOf(host_, error);
  if (RenamedAllTheSame(host_, kept, path)) return {};
  return failure;
}

// The names the journal recorded, upper-cased; false when there is none.
bool OldArchive::ReadJournal(std::set<std::string>* names) {
  std::string path = Join(output_directory_, JournalName(group_));
  if (!EntryExists(host_, path)) return false;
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

bool OldArchive::WriteJournal(std::string* reason) {
  std::vector<platform::FindEntry> entries;
  if (platform::DosError error =
          platform::ListDirectory(host_, Join(output_directory_, "*.*"),
                                  platform::kAttrHidden | platform::kAttrDirectory, &entries)) {
    *reason = "the output directory cannot be listed (DOS error " + std::to_string(error) + ")";
    return false;
  }
  std::string temporary = Join(output_directory_, JournalTemporary(group_));
  TextWriter writer(host_);
  writer.Create(temporary);
  if (writer.IsOpen()) {
    writer.WriteLine(std::string(kJournalHead) + std::string(group_));
    for (const platform::FindEntry& entry : entries) writer.WriteLine(entry.name);
  }
  platform::Failure failure = writer.Finish();
  if (!failure.failed()) {
    failure = platform::FailureOf(
        host_, platform::ReplaceFile(host_, temporary, Join(output_directory_, JournalName(group_))));
  }
  if (failure.failed()) {
    *reason = "the journal " + Join(output_directory_, JournalName(group_)) +
              " cannot be written: " + platform::FailureReason(failure);
    platform::DeleteFile(host_, temporary);
  }
  return !failure.failed();
}

// The original names of `group`'s kept files; a copy cut short on its way
// to a kept name goes. `*listing` is the listing's failure when the
// directory could not be listed.
std::vector<std::string> OldArchive::KeptOriginals(platform::Failure* listing) {
  std::vector<platform::FindEntry> entries;
  platform::DosError error =
      platform::ListDirectory(host_, Join(output_directory_, "!*.*"), 0, &entries);
  if (listing != nullptr) *listing = platform::FailureOf(host_, error);
  std::vector<std::string> originals;
  for (const platform::FindEntry& entry : entries) {
    std::string_view name = entry.name;
    bool partial = name.ends_with(kCopySuffix);
    if (partial) name.remove_suffix(kCopySuffix.size());
    std::string original = KeptOriginal(name, group_);
    if (original.empty()) continue;
    if (partial) {
      DeleteOwnFile(host_, Join(output_directory_, entry.name));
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
  if (platform::DosError error = platform::ListDirectory(host_, base + ".*", 0, &entries)) {
    return platform::FailureOf(host_, error);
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

bool OldArchive::KeepOldFiles(const std::vector<BaseNameFile>& before, bool delete_first,
                              std::string* reason) {
  if (!WriteJournal(reason)) return false;
  for (const BaseNameFile& file : before) {
    platform::Failure failure = KeepOne(file.name, delete_first);
    if (!failure.failed()) continue;
    *reason = "the old archive " + Join(output_directory_, file.name) +
              " cannot be set aside: " + platform::FailureReason(failure);
    std::set<std::string> names;
    ReadJournal(&names);
    if (UndoToJournal(names).failed()) {
      *reason += "; what was set aside is put back by the next run";
    }
    return false;
  }
  return true;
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
    std::string kept = Join(output_directory_, KeptName(file.name));
    platform::Failure failure = DeleteOwnFile(host_, kept);
    if (!EntryExists(host_, kept)) continue;
    if (failure.failed()) return failure;
    return platform::Failure{platform::kAccessDenied, 0, "delete", kept};  // back at once
  }
  return platform::FailureOf(
      host_, platform::DeleteFile(host_, Join(output_directory_, JournalName(group_))));
}

platform::Failure OldArchive::FinishAnnouncedAttempt() {
  platform::Failure listing;
  std::vector<BaseNameFile> kept;
  for (const std::string& original : KeptOriginals(&listing)) kept.push_back({original, {}});
  if (listing.failed()) return listing;
  return FinishAttempt(kept);
}
