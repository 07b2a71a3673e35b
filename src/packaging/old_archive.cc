// Keeping the old archive while the archiver runs.
#include "packaging/old_archive.h"

#include <cctype>
#include <set>

#include "common/files.h"
#include "common/text.h"
#include "common/text_file.h"
#include "intake/work_directory.h"
#include "runlog/host_failure.h"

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
bool CopyWhole(platform::Host& host, const std::string& from, const std::string& to) {
  std::string temporary = to + std::string(kCopySuffix);
  platform::FileHandle in, out;
  if (platform::OpenFile(host, from, platform::Access::kRead, &in) != kNoError) return false;
  bool copied = platform::CreateFile(host, temporary, &out) == kNoError;
  char buffer[65536];
  for (std::size_t done = sizeof buffer; copied && done == sizeof buffer;) {
    copied = platform::ReadFile(host, in, buffer, sizeof buffer, &done) == kNoError &&
             (done == 0 || platform::WriteFile(host, out, buffer, done) == kNoError);
  }
  platform::CloseFile(host, &in);
  if (out.IsOpen()) copied = platform::CloseFile(host, &out) == kNoError && copied;
  copied = copied && platform::RenameFile(host, temporary, to) == kNoError;
  if (!copied) platform::DeleteFile(host, temporary);
  return copied;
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

bool OldArchive::KeepOne(std::string_view name, bool move) {
  std::string path = Join(output_directory_, name);
  std::string kept = Join(output_directory_, KeptName(name));
  if (move) return platform::RenameFile(host_, path, kept) == kNoError;
  return CopyWhole(host_, path, kept);
}

// The kept file takes its name again, replacing what the archiver left
// there.
bool OldArchive::PutBack(std::string_view name) {
  std::string path = Join(output_directory_, name);
  std::string kept = Join(output_directory_, KeptName(name));
  if (!EntryExists(host_, kept)) return true;
  if (EntryExists(host_, path)) platform::SetReadOnly(host_, path, false);
  return platform::ReplaceFile(host_, kept, path) == kNoError ||
         RenamedAllTheSame(host_, kept, path);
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
  bool written = writer.Create(temporary) == kNoError;
  if (written) {
    writer.WriteLine(std::string(kJournalHead) + std::string(group_));
    for (const platform::FindEntry& entry : entries) writer.WriteLine(entry.name);
    written = writer.Close() == kNoError;
  }
  written = written && platform::ReplaceFile(host_, temporary,
                                             Join(output_directory_, JournalName(group_))) ==
                           kNoError;
  if (!written) {
    // The reason first: taking back a temporary that was never made fails too.
    *reason = "the journal " + Join(output_directory_, JournalName(group_)) +
              " cannot be written: " + LastFailureReason(host_);
    platform::DeleteFile(host_, temporary);
  }
  return written;
}

// The original names of `group`'s kept files; a copy cut short on its way
// to a kept name goes. `*listed` is false when the directory could not be
// listed.
std::vector<std::string> OldArchive::KeptOriginals(bool* listed) {
  std::vector<platform::FindEntry> entries;
  bool read =
      platform::ListDirectory(host_, Join(output_directory_, "!*.*"), 0, &entries) == kNoError;
  if (listed != nullptr) *listed = read;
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
bool OldArchive::UndoToJournal(const std::set<std::string>& before) {
  std::vector<BaseNameFile> now;
  ListBaseNameFiles(&now);
  for (const BaseNameFile& file : now) {
    if (!Holds(before, file.name)) DeleteOwnFile(host_, Join(output_directory_, file.name));
  }
  bool all_back = true;
  for (const std::string& original : KeptOriginals()) {
    all_back = PutBack(original) && all_back;
  }
  if (!all_back) return false;
  RemoveTemporaries(before);
  platform::DeleteFile(host_, Join(output_directory_, JournalName(group_)));
  return true;
}

bool OldArchive::ListBaseNameFiles(std::vector<BaseNameFile>* files) {
  files->clear();
  std::vector<platform::FindEntry> entries;
  std::string base = Join(output_directory_, group_);
  if (platform::ListDirectory(host_, base + ".*", 0, &entries) != kNoError) return false;
  for (const platform::FindEntry& entry : entries) {
    if (SameName(entry.name, std::string(group_) + ".TIC")) continue;
    BaseNameFile file{entry.name, {}};
    if (platform::GetFileStatus(host_, Join(output_directory_, entry.name), &file.status) !=
        kNoError) {
      continue;  // gone meanwhile, or no plain file
    }
    files->push_back(file);
  }
  return true;
}

bool OldArchive::RecoverCutShortAttempt() {
  std::set<std::string> before;
  if (ReadJournal(&before)) {
    if (!UndoToJournal(before)) return false;
  } else {
    for (const std::string& original : KeptOriginals()) {
      DeleteOwnFile(host_, Join(output_directory_, KeptName(original)));
    }
  }
  platform::DeleteFile(host_, Join(output_directory_, JournalTemporary(group_)));
  return true;
}

bool OldArchive::KeepOldFiles(const std::vector<BaseNameFile>& before, bool delete_first,
                              std::string* reason) {
  if (!WriteJournal(reason)) return false;
  for (const BaseNameFile& file : before) {
    if (KeepOne(file.name, delete_first)) continue;
    *reason = "the old archive " + Join(output_directory_, file.name) +
              " cannot be set aside: " + LastFailureReason(host_);
    std::set<std::string> names;
    ReadJournal(&names);
    if (!UndoToJournal(names)) {
      *reason += "; what was set aside is put back by the next run";
    }
    return false;
  }
  return true;
}

bool OldArchive::UndoAttempt(const std::vector<BaseNameFile>& before) {
  std::set<std::string> names;
  if (!ReadJournal(&names)) {
    for (const BaseNameFile& file : before) names.insert(UpperText(file.name).str());
  }
  return UndoToJournal(names);
}

bool OldArchive::FinishAttempt(const std::vector<BaseNameFile>& before) {
  for (const BaseNameFile& file : before) {
    std::string kept = Join(output_directory_, KeptName(file.name));
    DeleteOwnFile(host_, kept);
    if (EntryExists(host_, kept)) return false;
  }
  return platform::DeleteFile(host_, Join(output_directory_, JournalName(group_))) == kNoError;
}

bool OldArchive::FinishAnnouncedAttempt() {
  bool listed = false;
  std::vector<BaseNameFile> kept;
  for (const std::string& original : KeptOriginals(&listed)) kept.push_back({original, {}});
  return listed && FinishAttempt(kept);
}
