// SaveSettings: the 19-line configuration file and its safe replacement.
//
// The new file is complete on disk before anything is renamed: it is
// written under a temporary name (with the old file's permission bits set
// before the first byte, as it holds TICKPW), then the old file becomes the
// backup and the new one takes its name. A failure at any step leaves the
// old configuration under its name, or at worst under the backup's.
#include "config/save_settings.h"

#include "common/files.h"
#include "common/paths.h"
#include "common/text.h"
#include "common/text_file.h"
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

std::string CompressValue() {
  if (Settings.CompressProgram.empty()) return Settings.CompressAsRead.str();
  return FileNamePart(Settings.CompressProgram) + " " + Settings.CompressArgs;
}

// Writes the whole text under `path`; false when creating, writing or
// closing failed. The permission bits of `model` are set before any byte is
// written; a missing `model` leaves the host's defaults.
bool WriteNewFile(const std::string& path, const std::string& model) {
  TextWriter file;
  if (file.Create(path) != platform::kNoError) return false;
  platform::DosError permissions = platform::CopyPermissions(model, path);
  if (permissions != platform::kNoError &&
      permissions != platform::kFileNotFound) {
    file.Close();
    return false;
  }
  file.Write(SettingsText());
  return file.Close() == platform::kNoError;
}

// The temporary file may have taken a read-only model's bits.
void DiscardFile(const std::string& path) {
  platform::SetReadOnly(path, false);
  platform::DeleteFile(path);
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
  std::string home(Run.HomeDir.view());
  // Keep the host's spelling of the file the operator made.
  std::string config = platform::ResolveName(home + Run.CfgName);
  std::string backup = home + BackupName(Run.CfgName);
  std::string temporary = home + TemporaryName(Run.CfgName);

  if (!DeleteFiles(backup)) return;
  if (!WriteNewFile(temporary, config)) {
    LogLine(1, "I/O error while updating CFG file.");
    DiscardFile(temporary);
    return;
  }
  if (platform::DosError error = platform::RenameFile(config, backup)) {
    LogRenameFailure(error);
    DiscardFile(temporary);
    return;
  }
  if (platform::DosError error = platform::RenameFile(temporary, config)) {
    LogRenameFailure(error);
    platform::RenameFile(backup, config);
    DiscardFile(temporary);
  }
}
