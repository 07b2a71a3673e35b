// The group package build.
#include "packaging/group_package.h"

#include "common/files.h"
#include "common/paths.h"
#include "common/types.h"
#include "config/settings.h"
#include "intake/text_appends.h"
#include "intake/work_directory.h"
#include "launcher/environment.h"
#include "launcher/run_program.h"
#include "packaging/contents_sort.h"
#include "platform/platform.h"
#include "runlog/run_log.h"

bool OldArchiveFound = false;

namespace {

constexpr char kSeparator = platform::kPathSeparator;

// A piece from the home directory, when there is one.
void AppendHomeText(std::string_view name, const std::string& list) {
  std::string piece = Run.HomeDir + name;
  if (FileExists(piece)) AppendTextFile(piece, list, false);
}

void AssembleContentsList(std::string_view group, const std::string& work) {
  std::string list = work + kSeparator + "CONTENTS.LST";
  AppendHomeText("FAQHEAD.TXT", list);
  std::string contents = work + kSeparator + "CONTENTS.$$$";
  if (FileExists(contents)) {
    SortContentsFile(contents);
    AppendTextFile(contents, list, false);
    if (!DeleteFiles(contents)) {
      LogLine(1, "Couldn't delete CONTENTS.$$$ in " + std::string(group));
    }
  }
  AppendHomeText("FAQTAIL.TXT", list);
}

// The hook sees the work directory complete and may change what is packed.
void RunHook(std::string_view group, std::string_view output_directory) {
  if (!FileExists(HookPath())) return;
  if (!RunProgram(GetEnvValue("COMSPEC"), HookArguments(group, output_directory), 0)) {
    LogLine(1, "Cannot run DOFAQS.BAT file. (" + GetEnvValue("COMSPEC") + ")");
  }
}


// What DeleteFiles leaves (a hidden file, a subdirectory) keeps the
// directory, without a message.
void RemoveWorkDirectory(const std::string& work) {
  if (!DeleteFiles(work + kSeparator + "*.*")) return;
  platform::RemoveDirectory(work);
}

}  // namespace

bool OldArchiveExists(std::string_view output_directory, std::string_view group) {
  return FileExists(ArchiveBase(output_directory, group) + ".*");
}

std::string HookPath() { return Run.HomeDir + "DOFAQS.BAT"; }

std::string HookArguments(std::string_view group, std::string_view output_directory) {
  return "/C " + ArgumentPath(HookPath()) + " " + ArgumentPath(Settings.TmpPath) + " " +
         std::string(group) + " " + ArgumentPath(output_directory) + " " +
         ArgumentPath(Run.HomeDir);
}

std::string ArchiverArguments(std::string_view group, std::string_view output_directory) {
  return Settings.CompressArgs + " " + ArgumentPath(ArchiveBase(output_directory, group)) +
         " " + ArgumentPath(WorkDirectoryPath(group) + kSeparator + "*.*");
}

std::string ArchiveBase(std::string_view output_directory, std::string_view group) {
  return std::string(output_directory) + std::string(group);
}

void BuildGroupPackage(std::string_view group, std::string_view output_directory) {
  std::string work = WorkDirectoryPath(group);
  AssembleContentsList(group, work);

  std::string base = ArchiveBase(output_directory, group);
  OldArchiveFound = OldArchiveExists(output_directory, group);
  if (Settings.DelFirst && OldArchiveFound && !DeleteFiles(base + ".*")) return;

  RunHook(group, output_directory);
  if (!RunProgram(Settings.CompressProgram, ArchiverArguments(group, output_directory),
                  Settings.OkValue)) {
    return;
  }
  RemoveWorkDirectory(work);
}
