// Work directories.
#include "intake/work_directory.h"

#include "common/exit_codes.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/text_file.h"
#include "config/settings.h"
#include "intake/faq_filing.h"
#include "intake/people_text.h"
#include "intake/text_appends.h"
#include "platform/platform.h"
#include "runlog/run_log.h"

namespace {

// Whether a line of `list` begins with `key` and a blank, case-blind: the
// name column of a description line. A missing list has no such line.
bool ListHasEntry(const std::string& list, std::string_view key, bool* readable) {
  *readable = true;
  TextReader reader;
  platform::DosError error = reader.Open(list);
  if (error == platform::kFileNotFound) return false;
  if (error != platform::kNoError) {
    *readable = false;
    return false;
  }
  Text wanted = UpperText(key);
  wanted += " ";
  Text line;
  while (reader.ReadLine(&line)) {
    if (UpperText(line).view().starts_with(wanted.view())) return true;
  }
  *readable = reader.Error() == platform::kNoError;
  return false;
}

bool AddEntryOnce(const std::string& list, std::string_view key,
                  std::string_view description) {
  bool readable = true;
  if (ListHasEntry(list, key, &readable)) return true;
  return readable && AppendDescription(list, key, description);
}

}  // namespace

std::string WorkDirectoryPath(std::string_view group) {
  return Settings.TmpPath + group;
}

std::string InDirectory(const std::string& directory, std::string_view name) {
  std::string path = directory;
  path += platform::kPathSeparator;
  path += name;
  return path;
}

bool EntryExists(const std::string& path) {
  std::uint8_t attributes = 0;
  return platform::GetAttributes(path, &attributes) == platform::kNoError;
}

void PrepareWorkDirectory(const std::string& directory, std::string_view description) {
  std::string descript = InDirectory(directory, "DESCRIPT.ION");
  if (!DirectoryExists(directory)) {
    if (platform::MakeDirectory(directory) != platform::kNoError) {
      LogLine(0, "Couldn't create TmpDir");
      platform::EndProgram(kExitNoWorkDirectory);
    }
    if (Settings.Make4Dos) {
      AppendDescription(descript, "CONTENTS.LST", "FAQ file descriptions");
      AppendDescription(descript, "DESCRIPT.ION", "4DOS description file");
    }
  }
  std::string diz = InDirectory(directory, "FILE_ID.DIZ");
  if (Settings.MakeDiz && !EntryExists(diz)) {
    WriteDizText(diz, ForPeople(description));
    if (Settings.Make4Dos) {
      AppendDescription(descript, "FILE_ID.DIZ", "Archive description file");
    }
  }
}

bool AddFaqEntries(const std::string& directory, std::string_view file_name,
                   std::string_view subject) {
  bool complete = true;
  if (Settings.Make4Dos) {
    complete = AddEntryOnce(InDirectory(directory, "DESCRIPT.ION"), file_name, subject);
  }
  std::string padded(file_name);
  if (padded.size() < kContentsNameWidth) padded.resize(kContentsNameWidth, ' ');
  return AddEntryOnce(InDirectory(directory, "CONTENTS.$$$"), padded, subject) && complete;
}
