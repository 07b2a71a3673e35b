// FAQ filing.
//
// The file name comes from the archive name, which anyone on the network
// can write, and a short name keeps characters such as "*" and "?". So the
// FAQ file is only ever named exactly: existence, deletion and the copy use
// the platform's exact-name calls, never a pattern, or the archive name x/*
// would delete every FAQ of its group.
#include "intake/faq_filing.h"

#include <string>

#include "common/exit_codes.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/types.h"
#include "config/settings.h"
#include "intake/extract_list.h"
#include "intake/name_mapping.h"
#include "intake/text_appends.h"
#include "platform/platform.h"
#include "runlog/run_log.h"

namespace {

constexpr char kSeparator = platform::kPathSeparator;

bool EntryExists(const std::string& path) {
  std::uint8_t attributes = 0;
  return platform::GetAttributes(path, &attributes) == platform::kNoError;
}

bool DeleteMessage(std::string_view message_file) {
  return platform::DeleteFile(message_file) == platform::kNoError;
}

void DeleteHandledMessage(std::string_view message_file) {
  if (!DeleteMessage(message_file)) {
    LogLine(1, "LowSpace: Couldn't delete ignored file.");
  }
}

std::string InDirectory(const std::string& directory, std::string_view name) {
  std::string path = directory;
  path += kSeparator;
  path += name;
  return path;
}

// Creates the work directory with its first description entries, and its
// FILE_ID.DIZ when that is wanted and missing.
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

// The entries of a FAQ file new in the directory.
void AddFaqEntries(const std::string& directory, std::string_view file_name) {
  if (Settings.Make4Dos) {
    AppendDescription(InDirectory(directory, "DESCRIPT.ION"), file_name,
                      CurrentMessage.Subject);
  }
  std::string padded(file_name);
  if (padded.size() < kContentsNameWidth) padded.resize(kContentsNameWidth, ' ');
  AppendDescription(InDirectory(directory, "CONTENTS.$$$"), padded,
                    CurrentMessage.Subject);
}

}  // namespace

ShortString<12> FaqFileName(std::string_view archive_name) {
  std::string name(UpperText(FileNameFromArchiveName(UpperText(archive_name))).view());
  // A NUL would end the name on the host and so name another file.
  for (char& c : name) {
    if (c == '\0') c = '_';
  }
  return name + ".FAQ";
}

FileFaqResult FileFaq(std::string_view message_file) {
  CurrentMessage.Group = "";
  Text group;
  Text description;
  FindExtractGroup(CurrentMessage.ArchiveName, &group, &description);
  if (group.empty()) return FileFaqResult::Unknown;
  if (group[0] == '!') {
    if (Settings.LowSpace) DeleteHandledMessage(message_file);
    return FileFaqResult::Ignored;
  }
  CurrentMessage.Group = group;
  std::string directory = Settings.TmpPath + group;
  PrepareWorkDirectory(directory, description);

  ShortString<12> file_name = FaqFileName(CurrentMessage.ArchiveName);
  std::string target = InDirectory(directory, file_name);
  if (EntryExists(target)) {
    if (platform::DeleteFile(target) != platform::kNoError) {
      LogLine(0, "Couldn't delete old file!");
      platform::EndProgram(kExitOldFaqNotDeleted);
    }
    LogLine(2, "Replaced " + group + kSeparator + file_name + " with newer version.");
  } else {
    AddFaqEntries(directory, file_name);
  }
  bool copied = AppendTextFile(message_file, target, true);
  if (Settings.LowSpace) {
    if (copied) {
      DeleteHandledMessage(message_file);
    } else {
      LogLine(1, "LowSpace: Kept " + std::string(message_file) + ", FAQ not written.");
    }
  }
  return FileFaqResult::Filed;
}
