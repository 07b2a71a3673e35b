// SaveSettings: the 19-line configuration file and its safe replacement.
//
// A complete configuration file is under its name at every instant, so
// that a crash or a full disk at any step leaves the old settings or the
// new ones: the new file is written under a temporary name (with the old
// file's permission bits set before the first byte, as it holds TICKPW)
// and synced to the disk, the backup is made as a copy while the old file
// stays, then the new file replaces the old one in one rename and the
// directory is synced. Only a temporary file made by this run is ever
// deleted.
#include "config/save_settings.h"

#include <vector>

#include "common/files.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/types.h"
#include "config/settings.h"
#include "platform/platform.h"
#include "runlog/run_log.h"

namespace {

constexpr std::size_t kKeyColumnWidth = 12;

bool SameName(std::string_view a, std::string_view b) {
  return UpperText(a) == UpperText(b).view();
}

std::string Line(std::string_view key, std::string_view value) {
  std::string line(key);
  line.resize(kKeyColumnWidth, ' ');
  line += "= ";
  line += value;
  line += ";\r\n";
  return line;
}

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  out += text;
  out += '"';
  return out;
}

std::string Boolean(bool value) { return value ? "TRUE" : "FALSE"; }

std::string Number(std::int32_t value) { return IntToText(value).str(); }

// The program word is written as it was read: the name of the found file
// may be cut by FileNamePart into another program's name (a long host
// name), or lose the directory it was found by.
std::string CompressValue() {
  if (Settings.CompressProgram.empty()) return Settings.CompressAsRead;
  std::string_view as_read = Settings.CompressAsRead;
  std::string word = TakeWholeWord(&as_read, false);
  // Settings made without a configuration file have no word as read.
  if (word.empty()) word = FileNamePart(Settings.CompressProgram);
  return word + " " + Settings.CompressArgs;
}

constexpr std::size_t kCopyBlock = 4096;

// Makes a new file under the first temporary name that no entry has, so
// that a file of that name left by the operator (or by a run that
// crashed) is never written over or deleted. False when none could be
// made.
bool CreateTemporary(std::string_view home, platform::FileHandle* file,
                     std::string* path) {
  std::string base(Run.CfgName.view().substr(0, Run.CfgName.view().find('.')).substr(0, 8));
  ShortString<12> backup = BackupName(Run.CfgName);
  std::vector<std::string> names{std::string(TemporaryName(Run.CfgName).view())};
  for (char digit = '1'; digit <= '9'; ++digit) names.push_back(base + ".$$" + digit);
  for (const std::string& name : names) {
    if (SameName(name, Run.CfgName) || SameName(name, backup)) continue;
    *path = std::string(home) + name;
    bool created = false;
    platform::DosError error = platform::OpenOrCreateFile(*path, file, &created);
    if (error == platform::kNoError && created) return true;
    if (error == platform::kNoError) {
      platform::CloseFile(file);
    } else if (error != platform::kAccessDenied) {
      return false;
    }
  }
  return false;
}

// The temporary may have taken a read-only model's bits.
void DiscardFile(const std::string& path) {
  platform::SetReadOnly(path, false);
  platform::DeleteFile(path);
}

// Writes the settings into a new temporary file and syncs it; false (and
// no temporary left) when any step failed. The permission bits of
// `model` are set before any byte is written.
bool WriteTemporary(std::string_view home, const std::string& model,
                    std::string* path) {
  platform::FileHandle file;
  if (!CreateTemporary(home, &file, path)) return false;
  std::string text = SettingsText();
  bool ok = platform::CopyPermissions(model, *path) == platform::kNoError &&
            platform::WriteFile(file, text.data(), text.size()) == platform::kNoError &&
            platform::SyncFile(file) == platform::kNoError;
  ok = platform::CloseFile(&file) == platform::kNoError && ok;
  if (!ok) DiscardFile(*path);
  return ok;
}

// Copies `from` into a new file `to`, which takes the permission bits of
// `from` before any byte (it holds TICKPW too); on failure a file this
// made is deleted again.
platform::DosError CopyToNewFile(const std::string& from, const std::string& to) {
  platform::FileHandle source, target;
  if (platform::DosError error = platform::OpenFile(from, platform::Access::kRead, &source)) {
    return error;
  }
  bool created = false;
  platform::DosError error = platform::OpenOrCreateFile(to, &target, &created);
  if (error == platform::kNoError && !created) error = platform::kAccessDenied;
  if (error == platform::kNoError) error = platform::CopyPermissions(from, to);
  char block[kCopyBlock];
  std::size_t done = 0;
  while (error == platform::kNoError) {
    error = platform::ReadFile(source, block, sizeof block, &done);
    if (error != platform::kNoError || done == 0) break;
    error = platform::WriteFile(target, block, done);
  }
  platform::CloseFile(&source);
  if (target.IsOpen()) {
    platform::DosError closed = platform::CloseFile(&target);
    if (error == platform::kNoError) error = closed;
  }
  if (error != platform::kNoError && created) platform::DeleteFile(to);
  return error;
}

void LogRenameFailure(platform::DosError error) {
  LogLine(1, "Could not rename " + Run.CfgName);
  LogLine(1, "I/O result: " + IntToText(error));
}

}  // namespace

ShortString<12> BackupName(std::string_view cfg_name) {
  std::size_t dot = cfg_name.rfind('.');
  std::string name(cfg_name.substr(0, dot == std::string_view::npos ? dot : dot + 1));
  ShortString<12> backup = name + "BAK";
  if (!SameName(backup, cfg_name)) return backup;
  std::string base(cfg_name.substr(0, 8));
  backup = base + ".BAK";
  if (!SameName(backup, cfg_name)) return backup;
  return base + ".BK1";
}

ShortString<12> TemporaryName(std::string_view cfg_name) {
  std::string base(cfg_name.substr(0, cfg_name.find('.')).substr(0, 8));
  ShortString<12> backup = BackupName(cfg_name);
  for (const char* extension : {".$$$", ".$$1"}) {
    ShortString<12> name = base + extension;
    if (!SameName(name, cfg_name) && !SameName(name, backup)) return name;
  }
  return base + ".$$2";
}

std::string SettingsText() {
  const RunSettings& s = Settings;
  std::string text;
  text += Line("FAQPATH", Quoted(s.FaqPath));
  text += Line("TMPPATH", Quoted(s.TmpPath));
  text += Line("OUTPATH", Quoted(s.OutPath));
  text += Line("LASTCHECK", Number(Run.LastMessage));
  text += Line("MAKE4DOS", Boolean(s.Make4Dos));
  text += Line("BUFFERIO", Boolean(s.BufferIo));
  text += Line("DELFIRST", Boolean(s.DelFirst));
  text += Line("MAKEDIZ", Boolean(s.MakeDiz));
  text += Line("DOSORT", Boolean(s.DoSort));
  text += Line("LOWSPACE", Boolean(s.LowSpace));
  text += Line("LOGFILE", Quoted(s.LogFile));
  text += Line("LOGLEVEL", Number(s.LogLevel));
  text += Line("UNKNOWN", Quoted(s.Unknown));
  text += Line("COMPRESS", Quoted(CompressValue()));
  text += Line("OKVALUE", Number(s.OkValue));
  text += Line("MAKETICK", Boolean(s.MakeTick));
  text += Line("TICKAREA", Quoted(s.TickArea));
  text += Line("TICKNODE", Quoted(s.TickNode));
  text += Line("TICKPW", Quoted(s.TickPw));
  return text;
}

void SaveSettings() {
  const std::string& home = Run.HomeDir;
  // Keep the host's spelling of the file the operator made.
  std::string config = platform::ResolveName(home + Run.CfgName);
  std::string backup = home + BackupName(Run.CfgName);

  if (!DeleteFiles(backup)) return;
  // A missing or read-only configuration cannot be renamed to the backup
  // on DOS; it is refused before anything is written.
  std::uint8_t attributes = 0;
  if (platform::DosError error = platform::GetAttributes(config, &attributes)) {
    LogRenameFailure(error);
    return;
  }
  if (attributes & (platform::kAttrReadOnly | platform::kAttrDirectory)) {
    LogRenameFailure(platform::kAccessDenied);
    return;
  }
  std::string temporary;
  if (!WriteTemporary(home, config, &temporary)) {
    LogLine(1, "I/O error while updating CFG file.");
    return;
  }
  if (platform::DosError error = CopyToNewFile(config, backup)) {
    LogRenameFailure(error);
    DiscardFile(temporary);
    return;
  }
  if (platform::DosError error = platform::ReplaceFile(temporary, config)) {
    LogRenameFailure(error);
    DiscardFile(temporary);
    return;
  }
  if (platform::SyncDirectory(home) != platform::kNoError) {
    LogLine(1, "I/O error while updating CFG file.");
  }
}
