// SaveSettings: LASTCHECK stored in the sysop's own file.
//
// Only the digits of the LASTCHECK statement change (the statement is
// appended when the file has none): comments, order, spacing, quoting and
// every other value stay byte for byte, so nothing the run read or made
// up of the other settings ever becomes permanent.
//
// A complete configuration file is under its name at every instant, so
// that a crash or a full disk at any step leaves the old settings or the
// new ones: the new file is written under a temporary name (with the old
// file's permission bits, owner and group set before the first byte, as it
// holds TICKPW) and synced to the disk, the backup is made as a copy while
// the old file stays, then the new file replaces the old one in one rename
// and the directory is synced.
//
// A temporary left by a write-back that was cut short is recognised by its
// name (one of the program's own, below) and its bytes: the configuration
// as it is, with some other digits as LASTCHECK, or the first part of
// that. It is removed before the next one is written, so they never pile
// up; any other file under those names is the operator's and is never
// touched.
#include "config/save_settings.h"

#include <vector>

#include "common/files.h"
#include "common/paths.h"
#include "common/text.h"
#include "config/config_syntax.h"
#include "config/settings.h"
#include "platform/platform.h"
#include "run/run_state.h"
#include "runlog/run_log.h"

namespace {

// The configuration file being written back, and the log its failures go to.
struct WriteBack {
  platform::Host& host;
  std::string home;  // the home directory, ending in the separator
  std::string_view cfg_name;
  RunLog& log;
};

bool SameName(std::string_view a, std::string_view b) {
  return UpperText(a) == UpperText(b).view();
}

constexpr std::size_t kCopyBlock = 4096;
constexpr char kCtrlZ = 0x1A;
constexpr std::string_view kAppendedKey = "LASTCHECK   = ";

bool IsDigits(std::string_view text) {
  if (!text.empty() && text.front() == '-') text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// The rewritten file is Before, the number and After.
struct LastCheckSplice {
  std::string Before;
  std::string After;
};

// The line end the file itself uses.
std::string_view LineEndOf(std::string_view text) {
  if (text.find("\r\n") != std::string_view::npos) return "\r\n";
  if (text.find('\n') != std::string_view::npos) return "\n";
  return "\r\n";
}

// False (with the reason) when the file no longer reads as a configuration
// whose LASTCHECK is a plain number: then it is not ours to change.
bool SpliceOf(std::string_view text, LastCheckSplice* splice, std::string* why) {
  ParsedConfig parsed = ParseConfigText(text);
  if (!parsed.Problems.empty()) {
    *why = "line " + std::to_string(parsed.Problems.front().Line) + " no longer reads: " +
           parsed.Problems.front().Text;
    return false;
  }
  for (const ConfigStatement& statement : parsed.Statements) {
    if (!SameName(statement.Key, "LASTCHECK")) continue;
    if (!IsDigits(statement.Value)) {
      *why = "its LASTCHECK on line " + std::to_string(statement.Line) + " is no number";
      return false;
    }
    splice->Before = text.substr(0, statement.ValueStart);
    splice->After = text.substr(statement.ValueEnd);
    return true;
  }
  // Appended where the reader still sees it: before a DOS editor's Ctrl-Z.
  std::size_t end = std::min(text.find(kCtrlZ), text.size());
  std::string_view line_end = LineEndOf(text);
  splice->Before = text.substr(0, end);
  if (end > 0 && text[end - 1] != '\n' && text[end - 1] != '\r') {
    splice->Before += line_end;
  }
  splice->Before += kAppendedKey;
  splice->After = ";" + std::string(line_end) + std::string(text.substr(end));
  return true;
}

platform::Failure ReadWholeFile(platform::Host& host, const std::string& path, std::string* text) {
  text->clear();
  platform::FileHandle file;
  if (platform::DosError error = platform::OpenFile(host, path, platform::Access::kRead, &file,
                                                    platform::Sharing::kDenyNone)) {
    return platform::FailureOf(host, error);
  }
  char block[kCopyBlock];
  std::size_t done = 0;
  platform::DosError error = platform::kNoError;
  while ((error = platform::ReadFile(host, file, block, sizeof block, &done)) ==
             platform::kNoError &&
         done > 0) {
    text->append(block, done);
  }
  platform::Failure failure = platform::FailureOf(host, error);
  platform::CloseFile(host, &file);
  return failure;
}

// The names a temporary is made under, in the order they are tried.
std::vector<std::string> TemporaryNames(std::string_view cfg_name) {
  std::string base(cfg_name.substr(0, cfg_name.find('.')).substr(0, 8));
  ShortString<12> backup = BackupName(cfg_name);
  std::vector<std::string> names{std::string(TemporaryName(cfg_name).view())};
  for (char digit = '1'; digit <= '9'; ++digit) names.push_back(base + ".$$" + digit);
  std::vector<std::string> usable;
  for (const std::string& name : names) {
    if (!SameName(name, cfg_name) && !SameName(name, backup)) usable.push_back(name);
  }
  return usable;
}

// Makes a new file under the first temporary name that no entry has, so
// that a file of that name left by the operator is never written over or
// deleted. The failure when none could be made: the last refusal of a
// name, or an access denied of the program's own when every name is taken.
platform::Failure CreateTemporary(const WriteBack& target, platform::FileHandle* file,
                                  std::string* path) {
  platform::Host& host = target.host;
  platform::Failure refused;
  for (const std::string& name : TemporaryNames(target.cfg_name)) {
    *path = target.home + name;
    bool created = false;
    platform::DosError error = platform::OpenOrCreateFile(host, *path, file, &created);
    if (error == platform::kNoError && created) return {};
    if (error == platform::kNoError) {
      platform::CloseFile(host, file);
    } else if (error != platform::kAccessDenied) {
      return platform::FailureOf(host, error);
    } else {
      refused = platform::FailureOf(host, error);
    }
  }
  if (refused.failed()) return refused;
  return platform::Failure{platform::kAccessDenied, 0, "create", *path};
}

// The temporary may have taken a read-only model's bits.
void DiscardFile(platform::Host& host, const std::string& path) {
  platform::SetReadOnly(host, path, false);
  platform::DeleteFile(host, path);
}

void RemoveLeftTemporaries(const WriteBack& target, std::string_view config_text) {
  for (const std::string& name : TemporaryNames(target.cfg_name)) {
    std::string path = target.home + name;
    std::string text;
    if (ReadWholeFile(target.host, path, &text).failed()) continue;
    if (!IsLeftTemporary(text, config_text)) continue;
    DiscardFile(target.host, path);
    target.log.LogLine(3, "Removed " + name + ", left by a write-back that was cut short.");
  }
}

// Writes `text` into a new temporary file and syncs it; the failure of
// the first step that failed (and no temporary left). The permission bits,
// owner and group of `model` are set before any byte is written.
platform::Failure WriteTemporary(const WriteBack& target, const std::string& model,
                                 const std::string& text, std::string* path) {
  platform::Host& host = target.host;
  platform::FileHandle file;
  if (platform::Failure failure = CreateTemporary(target, &file, path); failure.failed()) {
    return failure;
  }
  platform::DosError error = platform::CopyPermissions(host, model, *path);
  if (!error) error = platform::WriteFile(host, file, text.data(), text.size());
  if (!error) error = platform::SyncFile(host, file);
  platform::Failure failure = platform::FailureOf(host, error);
  failure = platform::FirstFailure(std::move(failure),
                                   platform::FailureOf(host, platform::CloseFile(host, &file)));
  if (failure.failed()) DiscardFile(host, *path);
  return failure;
}

// Copies `from` into a new file `to`, which takes the permission bits,
// owner and group of `from` before any byte (it holds TICKPW too); on
// failure a file this made is deleted again.
platform::Failure CopyToNewFile(platform::Host& host, const std::string& from,
                                const std::string& to) {
  platform::FileHandle source, target;
  if (platform::DosError error = platform::OpenFile(host, from, platform::Access::kRead, &source)) {
    return platform::FailureOf(host, error);
  }
  bool created = false;
  platform::DosError error = platform::OpenOrCreateFile(host, to, &target, &created);
  platform::Failure failure = platform::FailureOf(host, error);
  if (!failure.failed() && !created) {
    // Another's file under the backup's name, which a copy never replaces.
    failure = platform::Failure{platform::kAccessDenied, 0, "create", to};
  }
  if (!failure.failed()) failure = platform::FailureOf(host, platform::CopyPermissions(host, from, to));
  char block[kCopyBlock];
  std::size_t done = 0;
  while (!failure.failed()) {
    error = platform::ReadFile(host, source, block, sizeof block, &done);
    if (error == platform::kNoError && done > 0) {
      error = platform::WriteFile(host, target, block, done);
    }
    failure = platform::FailureOf(host, error);
    if (error != platform::kNoError || done == 0) break;
  }
  platform::CloseFile(host, &source);
  if (target.IsOpen()) {
    failure = platform::FirstFailure(std::move(failure),
                                     platform::FailureOf(host, platform::CloseFile(host, &target)));
  }
  if (failure.failed() && created) platform::DeleteFile(host, to);
  return failure;
}

// LASTCHECK not stored: the next night does this one's messages again, so
// the sysop is told where and why (and the caller ends the run as not
// complete). False, for the caller to hand on.
bool NotStored(const WriteBack& target, const std::string& config, std::string_view why) {
  target.log.LogLine(1, "Couldn't store LASTCHECK in " + config + ": " + std::string(why));
  return false;
}

void LogRenameFailure(const WriteBack& target, platform::DosError error) {
  target.log.LogLine(1, "Could not rename " + std::string(target.cfg_name));
  target.log.LogLine(1, "I/O result: " + IntToText(error));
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

std::string RewrittenText(std::string_view old_text, std::int32_t last_check,
                          std::string* why) {
  LastCheckSplice splice;
  std::string reason;
  if (!SpliceOf(old_text, &splice, why != nullptr ? why : &reason)) return {};
  return splice.Before + IntToText(last_check).str() + splice.After;
}

bool IsLeftTemporary(std::string_view temporary, std::string_view config_text) {
  LastCheckSplice splice;
  std::string why;
  if (!SpliceOf(config_text, &splice, &why)) return false;
  std::string_view rest = temporary;
  std::string_view before = splice.Before;
  if (rest.size() <= before.size()) return before.starts_with(rest);
  if (!rest.starts_with(before)) return false;
  rest.remove_prefix(before.size());
  std::size_t digits = 0;
  if (!rest.empty() && rest.front() == '-') digits = 1;
  while (digits < rest.size() && rest[digits] >= '0' && rest[digits] <= '9') ++digits;
  if (digits == rest.size()) return true;  // cut short in the number
  if (digits == 0 || (digits == 1 && rest.front() == '-')) return false;
  rest.remove_prefix(digits);
  return std::string_view(splice.After).starts_with(rest);
}

bool SaveSettings(RunContext& context) {
  platform::Host& host = context.host;
  std::string_view cfg_name = context.run.CfgName.view();
  const WriteBack target{host, context.run.HomeDir.str(), cfg_name, context.log};
  const std::string& home = target.home;
  // Keep the host's spelling of the file the operator made.
  std::string config = platform::ResolveName(host, home + std::string(cfg_name));
  std::string backup = home + BackupName(cfg_name);

  if (platform::Failure failure = DeleteFiles(host, backup); failure.failed()) {
    return NotStored(target, config,
                     "the old backup " + backup + " cannot be deleted: " +
                         platform::FailureReason(failure));
  }
  // A missing or read-only configuration cannot be renamed to the backup
  // on DOS; it is refused before anything is written.
  std::uint8_t attributes = 0;
  if (platform::DosError error = platform::GetAttributes(host, config, &attributes)) {
    platform::Failure failure = platform::FailureOf(host, error);
    LogRenameFailure(target, error);
    return NotStored(target, config, platform::FailureReason(failure));
  }
  if (attributes & (platform::kAttrReadOnly | platform::kAttrDirectory)) {
    LogRenameFailure(target, platform::kAccessDenied);
    return NotStored(target, config,
                     (attributes & platform::kAttrDirectory) ? "it is a directory"
                                                             : "the file is read-only");
  }
  std::string old_text;
  if (platform::Failure failure = ReadWholeFile(host, config, &old_text); failure.failed()) {
    context.log.LogLine(1, "I/O error while updating CFG file.");
    return NotStored(target, config, "it cannot be read: " + platform::FailureReason(failure));
  }
  std::string why;
  std::string new_text = RewrittenText(old_text, context.run.LastMessage, &why);
  if (new_text.empty()) return NotStored(target, config, why);
  RemoveLeftTemporaries(target, old_text);
  std::string temporary;
  if (platform::Failure failure = WriteTemporary(target, config, new_text, &temporary);
      failure.failed()) {
    context.log.LogLine(1, "I/O error while updating CFG file.");
    return NotStored(target, config,
                     "no temporary file could be written beside it: " +
                         platform::FailureReason(failure));
  }
  if (platform::Failure failure = CopyToNewFile(host, config, backup); failure.failed()) {
    LogRenameFailure(target, failure.error);
    NotStored(target, config,
              "the backup " + backup + " cannot be made: " + platform::FailureReason(failure));
    DiscardFile(host, temporary);
    return false;
  }
  if (platform::DosError error = platform::ReplaceFile(host, temporary, config)) {
    platform::Failure failure = platform::FailureOf(host, error);
    LogRenameFailure(target, error);
    NotStored(target, config, "the new file cannot replace it: " + platform::FailureReason(failure));
    DiscardFile(host, temporary);
    return false;
  }
  if (platform::DosError error = platform::SyncDirectory(host, home)) {
    platform::Failure failure = platform::FailureOf(host, error);
    context.log.LogLine(1, "I/O error while updating CFG file.");
    return NotStored(target, config,
                     "its directory cannot be synced to the disk: " +
                         platform::FailureReason(failure));
  }
  return true;
}
