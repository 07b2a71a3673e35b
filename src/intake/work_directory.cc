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
    // A new directory is renamed into place after this: its list is not
    // kept under the name it has now.
    auto add = [&](std::string_view name, std::string_view text) {
      return is_new ? AppendDescription(host, descript, name, text)
                    : lists_.Add(host, descript, name, text);
    };
    written = !WriteDizText(host, diz, ForPeople(host, settings, description)).failed() &&
              (!settings.Make4Dos || !add("FILE_ID.DIZ", "Archive description file").failed());
  }
  return written;
}

RunEnd WorkDirectory::CannotCreate(const std::string& unfinished,
                                   const platform::Failure& failure) {
  platform::Host& host = context_.host;
  if (!unfinished.empty()) DeleteDirectoryWithFiles(host, unfinished);
  context_.log.LogLine(0, WithReason("Couldn't create TmpDir", directory_, failure));
  return RunEnd{kExitNoWorkDirectory};
}

// A new work directory is made with its first files under another name and
// then renamed into place, so that no crash leaves one without them.
RunEndOrNone WorkDirectory::Prepare(std::string_view description, bool* prepared,
                                    bool* whole) {
  platform::Host& host = context_.host;
  *prepared = true;
  if (DirectoryExists(host, directory_)) {
    *whole = AddFirstFiles(directory_, description, false);
    return std::nullopt;
  }
  *prepared = false;
  *whole = false;
  std::string unfinished = UnfinishedWorkDirectoryPath(directory_);
  if (DirectoryExists(host, unfinished)) DeleteDirectoryWithFiles(host, unfinished);
  if (platform::Failure failure = platform::MakeDirectory(host, unfinished); failure.failed()) {
    return CannotCreate("", failure);
  }
  if (!AddFirstFiles(unfinished, description, true)) {
    DeleteDirectoryWithFiles(host, unfinished);
    return std::nullopt;
  }
  if (platform::Failure failure = platform::RenameFile(host, unfinished, directory_);
      failure.failed() && !RenamedAllTheSame(host, unfinished, directory_)) {
    return CannotCreate(unfinished, failure);
  }
  *prepared = true;
  *whole = true;
  return std::nullopt;
}

platform::Failure WorkDirectory::AddFaqEntries(std::string_view file_name,
                                               std::string_view subject) {
  platform::Host& host = context_.host;
  auto add_once = [&](const std::string& list, std::string_view key) {
    platform::Failure unreadable;
    if (lists_.HasEntry(host, list, key, &unreadable)) return platform::Failure{};
    if (unreadable.failed()) return unreadable;
    return lists_.Add(host, list, key, subject);
  };
  platform::Failure failure;
  if (context_.settings.Make4Dos) {
    failure = add_once(InDirectory(directory_, "DESCRIPT.ION"), file_name);
  }
  std::string padded(file_name);
  if (padded.size() < kContentsNameWidth) padded.resize(kContentsNameWidth, ' ');
  // CONTENTS.$$$ is tried all the same; DESCRIPT.ION's failure came first.
  return platform::FirstFailure(std::move(failure),
                                add_once(InDirectory(directory_, "CONTENTS.$$$"), padded));
}
