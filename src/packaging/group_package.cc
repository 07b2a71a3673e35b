// The group package build.
#include "packaging/group_package.h"

#include "common/files.h"
#include "common/types.h"
#include "config/settings.h"
#include "intake/text_appends.h"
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
  std::string hook = Run.HomeDir + "DOFAQS.BAT";
  if (!FileExists(hook)) return;
  std::string arguments = "/C " + hook + " " + Settings.TmpPath + " " +
                          std::string(group) + " " + std::string(output_directory) +
                          " " + Run.HomeDir;
  if (!RunProgram(GetEnvValue("COMSPEC"), arguments, 0)) {
    LogLine(1, "Cannot run DOFAQS.BAT file. (" + GetEnvValue("COMSPEC") + ")");
  }
}

bool RunArchiver(const std::string& base, const std::string& work) {
  std::string arguments = Settings.CompressArgs + " " + base + " " + work + kSeparator + "*.*";
  return RunProgram(Settings.CompressProgram, arguments, Settings.OkValue);
}

// What DeleteFiles leaves (a hidden file, a subdirectory) keeps the
// directory, without a message.
void RemoveWorkDirectory(const std::string& work) {
  if (!DeleteFiles(work + kSeparator + "*.*")) return;
  platform::RemoveDirectory(work);
}

}  // namespace

std::string ArchiveBase(std::string_view output_directory, std::string_view group) {
  return std::string(output_directory) + std::string(group);
}

void BuildGroupPackage(std::string_view group, std::string_view output_directory) {
  std::string work = Settings.TmpPath + group;
  AssembleContentsList(group, work);

  std::string base = ArchiveBase(output_directory, group);
  OldArchiveFound = FileExists(base + ".*");
  if (Settings.DelFirst && OldArchiveFound && !DeleteFiles(base + ".*")) return;

  RunHook(group, output_directory);
  if (!RunArchiver(base, work)) return;
  RemoveWorkDirectory(work);
}
