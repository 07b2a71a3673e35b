// Work directories.
#include "intake/work_directory.h"

#include "common/exit_codes.h"
#include "common/files.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/text_file.h"
#include "intake/people_text.h"
#include "intake/text_appends.h"
#include "platform/platform.h"
#include "runlog/host_failure.h"
#include "runlog/run_log.h"

namespace {

// Whether a line of `list` begins with `key` and a blank, case-blind: the
// name column of a description line. A missing list has no such line;
// `*unreadable` is the failure of a list that cannot be read.
bool ListHasEntry(platform::Host& host, const std::string& list, std::string_view key,
                  platform::Failure* unreadable) {
  *unreadable = {};
  TextReader reader(host);
  platform::DosError error = reader.Open(list);
  if (error == platform::kFileNotFound) return false;
  if (error != platform::kNoError) {
    *unreadable = platform::FailureOf(host, error);
    return false;
  }
  Text wanted = UpperText(key);
  wanted += " ";
  std::string line;
  while (reader.ReadLine(&line)) {
    if (UpperText(line).view().starts_with(wanted.view())) return true;
  }
  *unreadable = reader.FirstFailure();
  return false;
}

platform::Failure AddEntryOnce(platform::Host& host, const std::string& list,
                               std::string_view key, std::string_view description) {
  platform::Failure unreadable;
  if (ListHasEntry(host, list, key, &unreadable)) return {};
  if (unreadable.failed()) return unreadable;
  return AppendDescription(host, list, key, description);
}

}  // namespace

std::string WorkDirectoryPath(const RunSettings& settings, std::string_view group) {
  return settings.TmpPath + group;
}

std::string InDirectory(const std::string& directory, std::string_view name) {
  std::string path = directory;
  path += platform::kPathSeparator;
  path += name;
  return path;
}

bool EntryExists(platform::Host& host, const std::string& path) {
  std::uint8_t attributes = 0;
  return platform::GetAttributes(host, path, &attributes) == platform::kNoError;
}

std::string UnfinishedWorkDirectoryPath(const std::string& directory) {
  std::string_view parent = DirectoryPart(directory);
  return std::string(parent) + "!" + directory.substr(parent.size()) + ".NEW";
}

// The first files of a new work directory. Under MAKE4DOS its DESCRIPT.ION
// starts with the entries of CONTENTS.LST and DESCRIPT.ION itself.
bool WorkDirectory::AddFirstFiles(const std::string& directory, std::string_view description,
                                  bool is_new) {
  platform::Host& host = context_.host;
  const RunSettings& settings = context_.settings;
  std::string descript = InDirectory(directory, "DESCRIPT.ION");
  bool written = true;
  if (is_new && settings.Make4Dos) {
    written = !AppendDescription(host, descript, "CONTENTS.LST", "FAQ file descriptions")
                   .failed() &&
              !AppendDescription(host, descript, "DESCRIPT.ION", "4DOS description file").failed();
  }
  std::string diz = InDirectory(directory, "FILE_ID.DIZ");
  if (written && settings.MakeDiz && !EntryExists(host, diz)) {
    written = !WriteDizText(host, diz, ForPeople(host, settings, description)).failed() &&
              (!settings.Make4Dos ||
               !AppendDescription(host, descript, "FILE_ID.DIZ", "Archive description file")
                    .failed());
  }
  return written;
}

// The reason is taken before anything is cleaned up, which would set
// another last error.
RunEnd WorkDirectory::CannotCreate(const std::string& unfinished) {
  platform::Host& host = context_.host;
  std::string line = WithHostReason(host, "Couldn't create TmpDir", directory_);
  if (!unfinished.empty()) DeleteDirectoryWithFiles(host, unfinished);
  context_.log.LogLine(0, line);
  return RunEnd{kExitNoWorkDirectory};
}

// A new work directory is made with its first files under another name and
// then renamed into place, so that no crash leaves one without them.
RunEndOrNone WorkDirectory::Prepare(std::string_view description, bool* prepared) {
  platform::Host& host = context_.host;
  *prepared = true;
  if (DirectoryExists(host, directory_)) {
    AddFirstFiles(directory_, description, false);
    return std::nullopt;
  }
  *prepared = false;
  std::string unfinished = UnfinishedWorkDirectoryPath(directory_);
  if (DirectoryExists(host, unfinished)) DeleteDirectoryWithFiles(host, unfinished);
  if (platform::MakeDirectory(host, unfinished) != platform::kNoError) return CannotCreate("");
  if (!AddFirstFiles(unfinished, description, true)) {
    DeleteDirectoryWithFiles(host, unfinished);
    return std::nullopt;
  }
  if (platform::RenameFile(host, unfinished, directory_) != platform::kNoError &&
      !RenamedAllTheSame(host, unfinished, directory_)) {
    return CannotCreate(unfinished);
  }
  *prepared = true;
  return std::nullopt;
}

platform::Failure WorkDirectory::AddFaqEntries(std::string_view file_name,
                                               std::string_view subject) {
  platform::Host& host = context_.host;
  platform::Failure failure;
  if (context_.settings.Make4Dos) {
    failure = AddEntryOnce(host, InDirectory(directory_, "DESCRIPT.ION"), file_name, subject);
  }
  std::string padded(file_name);
  if (padded.size() < kContentsNameWidth) padded.resize(kContentsNameWidth, ' ');
  // CONTENTS.$$$ is tried all the same; DESCRIPT.ION's failure came first.
  return platform::FirstFailure(
      std::move(failure),
      AddEntryOnce(host, InDirectory(directory_, "CONTENTS.$$$"), padded, subject));
}
