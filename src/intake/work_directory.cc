// Work directories.
#include "intake/work_directory.h"

#include "common/exit_codes.h"
#include "common/paths.h"
#include "config/settings.h"
#include "intake/text_appends.h"
#include "platform/platform.h"
#include "runlog/run_log.h"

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
    WriteDizText(diz, description);
    if (Settings.Make4Dos) {
      AppendDescription(descript, "FILE_ID.DIZ", "Archive description file");
    }
  }
}
