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

#include <utility>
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

// The rewritten file is Before, the number and After; or, when the file
// is not ours to change, Why not.
struct LastCheckSplice {
  std::string Before;
  std::string After;
  std::string Why;
};

// The line end the file itself uses.
std::string_view LineEndOf(std::string_view text) {
  if (text.find("\r\n") != std::string_view::npos) return "\r\n";
  if (text.find('\n') != std::string_view::npos) return "\n";
  return "\r\n";
}

// With Why when the file no longer reads as a configuration whose
// LASTCHECK is a plain number: then it is not ours to change.
LastCheckSplice SpliceOf(std::string_view text) {
  LastCheckSplice splice;
  ParsedConfig parsed = ParseConfigText(text);
  if (!parsed.Problems.empty()) {
    splice.Why = "line " + std::to_string(parsed.Problems.front().Line) + " no longer reads: " +
                 parsed.Problems.front().Text;
    return splice;
  }
  for (const ConfigStatement& statement : parsed.Statements) {
    if (!SameName(statement.Key, "LASTCHECK")) continue;
    if (!IsDigits(statement.Value)) {
      splice.Why = "its LASTCHECK on line " + std::to_string(statement.Line) + " is no number";
      return splice;
    }
    splice.Before = text.substr(0, statement.ValueStart);
    splice.After = text.substr(statement.ValueEnd);
    return splice;
  }
  // Appended where the reader still sees it: before a DOS editor's Ctrl-Z.
  std::size_t end = std::min(text.find(kCtrlZ), text.size());
  std::string_view line_end = LineEndOf(text);
  splice.Before = text.substr(0, end);
  if (end > 0 && text[end - 1] != '\n' && text[end - 1] != '\r') {
    splice.Before += line_end;
  }
  splice.Before += kAppendedKey;
  splice.After = ";" + std::string(line_end) + std::string(text.substr(end));
  return splice;
}

// A whole file's bytes, or the failure that kept them from being read.
struct WholeFile {
  std::string text;
  platform::Failure failure;
};

WholeFile ReadWholeFile(platform::Host& host, const std::string& path) {
  WholeFile whole;
  platform::FileHandle file;
  whole.failure = platform::OpenFile(host, path, platform::Access::kRead, &file,
                                     platform::Sharing::kDenyNone);
  if (whole.failure.failed()) return whole;
  char block[kCopyBlock];
  std::size_t done = 0;
  while (!(whole.failure = platform::ReadFile(host, file, block, sizeof block, &done)).failed() &&
         done > 0) {
    whole.text.append(block, done);
  }
  platform::CloseFile(host, &file);
  return whole;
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

// A temporary file made for the new text: its path, open in `file`, or the
// failure that kept it from being made.
struct Temporary {
  std::string path;
  platform::Failure failure;
};

// Makes a new file under the first temporary name that no entry has, so
// that a file of that name left by the operator is never written over or
// deleted. The failure when none could be made: the last refusal of a
// name, or an access denied of the program's own when every name is taken.
Temporary CreateTemporary(const WriteBack& target, platform::FileHandle* file) {
  platform::Host& host = target.host;
  Temporary made;
  platform::Failure refused;
  for (const std::string& name : TemporaryNames(target.cfg_name)) {
    made.path = target.home + name;
    bool created = false;
    platform::Failure failure = platform::OpenOrCreateFile(host, made.path, file, &created);
    if (!failure.failed() && created) return made;
    if (!failure.failed()) {
      platform::CloseFile(host, file);
    } else if (failure.error != platform::kAccessDenied) {
      made.failure = std::move(failure);
      return made;
    } else {
      refused = std::move(failure);
    }
  }
  made.failure = refused.failed() ? std::move(refused)
                                  : platform::Failure{platform::kAccessDenied, 0, "create", made.path};
  return made;
}

// The temporary may have taken a read-only model's bits.
void DiscardFile(platform::Host& host, const std::string& path) {
  platform::SetReadOnly(host, path, false);
  platform::DeleteFile(host, path);
}

void RemoveLeftTemporaries(const WriteBack& target, std::string_view config_text) {
  for (const std::string& name : TemporaryNames(target.cfg_name)) {
    std::string path = target.home + name;
    WholeFile left = ReadWholeFile(target.host, path);
    if (left.failure.failed()) continue;
    if (!IsLeftTemporary(left.text, config_text)) continue;
    DiscardFile(target.host, path);
    target.log.LogLine(3, "Removed " + name + ", left by a write-back that was cut short.");
  }
}

// Writes `text` into a new temporary file and syncs it: its path, or the
// failure of the first step that failed (and no temporary left). The
// permission bits, owner and group of `model` are set before any byte is
// written.
Temporary WriteTemporary(const WriteBack& target, const std::string& model,
                         const std::string& text) {
  platform::Host& host = target.host;
  platform::FileHandle file;
  Temporary temporary = CreateTemporary(target, &file);
  if (temporary.failure.failed()) return temporary;
  platform::Failure failure = platform::CopyPermissions(host, model, temporary.path);
  if (!failure.failed()) failure = platform::WriteFile(host, file, text.data(), text.size());
  if (!failure.failed()) failure = platform::SyncFile(host, file);
  failure = platform::FirstFailure(std::move(failure), platform::CloseFile(host, &file));
  if (failure.failed()) DiscardFile(host, temporary.path);
  temporary.failure = std::move(failure);
  return temporary;
}

// Copies `from` into a new file `to`, which takes the permission bits,
// owner and group of `from` before any byte (it holds TICKPW too); on
// failure a file this made is deleted again.
platform::Failure CopyToNewFile(platform::Host& host, const std::string& from,
                                const std::string& to) {
  platform::FileHandle source, target;
  if (platform::Failure failure = platform::OpenFile(host, from, platform::Access::kRead, &source); failure.failed()) {
    return failure;
  }
  bool created = false;
  platform::Failure failure = platform::OpenOrCreateFile(host, to, &target, &created);
  if (!failure.failed() && !created) {
    // Another's file under the backup's name, which a copy never replaces.
    failure = platform::Failure{platform::kAccessDenied, 0, "create", to};
  }
  if (!failure.failed()) failure = platform::CopyPermissions(host, from, to);
  char block[kCopyBlock];
  std::size_t done = 0;
  while (!failure.failed()) {
    failure = platform::ReadFile(host, source, block, sizeof block, &done);
    if (!failure.failed() && done > 0) failure = platform::WriteFile(host, target, block, done);
    if (failure.failed() || done == 0) break;
  }
  platform::CloseFile(host, &source);
  if (target.IsOpen()) {
    failure = platform::FirstFailure(std::move(failure), platform::CloseFile(host, &target));
  }
  if (failure.failed() && created) platform::DeleteFile(host, to);
  return failure;
}

// LASTCHECK not stored: the next night does this one's messages again, so
// the sysop is told where and why (and the caller ends the run as not
// complete). `failure`, for the caller to hand on.
platform::Failure NotStored(const WriteBack& target, const std::string& config,
                            std::string_view why, platform::Failure failure) {
  target.log.LogLine(1, "Couldn't store LASTCHECK in " + config + ": " + std::string(why));
  return failure;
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

std::string RewrittenText(std::string_view old_text, std::int32_t last_check) {
  LastCheckSplice splice = SpliceOf(old_text);
  if (!splice.Why.empty()) return {};
  return splice.Before + IntToText(last_check).str() + splice.After;
}

std::string LastCheckRefusal(std::string_view old_text) { return SpliceOf(old_text).Why; }

bool IsLeftTemporary(std::string_view temporary, std::string_view config_text) {
  LastCheckSplice splice = SpliceOf(config_text);
  if (!splice.Why.empty()) return false;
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

platform::Failure SaveSettings(RunContext& context) {
  platform::Host& host = context.host;
  std::string_view cfg_name = context.run.CfgName.view();
  const WriteBack target{host, context.run.HomeDir.str(), cfg_name, context.log};
  const std::string& home = target.home;
  // Keep the host's spelling of the file the operator made.
  std::string config = platform::ResolveName(host, home + std::string(cfg_name));
  std::string backup = home + BackupName(cfg_name);

  if (platform::Failure failure = DeleteFiles(host, backup); failure.failed()) {
    std::string why = "the old backup " + backup + " cannot be deleted: " +
                      platform::FailureReason(failure);
    return NotStored(target, config, why, std::move(failure));
  }
  // A missing or read-only configuration cannot be renamed to the backup
  // on DOS; it is refused before anything is written.
  std::uint8_t attributes = 0;
  if (platform::Failure failure = platform::GetAttributes(host, config, &attributes); failure.failed()) {
    LogRenameFailure(target, failure.error);
    std::string why = platform::FailureReason(failure);
    return NotStored(target, config, why, std::move(failure));
  }
  if (attributes & (platform::kAttrReadOnly | platform::kAttrDirectory)) {
    LogRenameFailure(target, platform::kAccessDenied);
    bool directory = (attributes & platform::kAttrDirectory) != 0;
    // Refused by DOS's own rule, not by the host: the words are the rule's.
    return NotStored(target, config, directory ? "it is a directory" : "the file is read-only",
                     platform::Failure{platform::kAccessDenied, 0, "rename", config});
  }
  WholeFile old = ReadWholeFile(host, config);
  if (old.failure.failed()) {
    context.log.LogLine(1, "I/O error while updating CFG file.");
    std::string why = "it cannot be read: " + platform::FailureReason(old.failure);
    return NotStored(target, config, why, std::move(old.failure));
  }
  LastCheckSplice splice = SpliceOf(old.text);
  if (!splice.Why.empty()) {
    // Not a configuration this program may change: refused as DOS refuses
    // a file that is not its to write.
    return NotStored(target, config, splice.Why,
                     platform::Failure{platform::kAccessDenied, 0, "rewrite", config});
  }
  std::string new_text = splice.Before + IntToText(context.run.LastMessage).str() + splice.After;
  RemoveLeftTemporaries(target, old.text);
  Temporary temporary = WriteTemporary(target, config, new_text);
  if (temporary.failure.failed()) {
    context.log.LogLine(1, "I/O error while updating CFG file.");
    std::string why = "no temporary file could be written beside it: " +
                      platform::FailureReason(temporary.failure);
    return NotStored(target, config, why, std::move(temporary.failure));
  }
  if (platform::Failure failure = CopyToNewFile(host, config, backup); failure.failed()) {
    LogRenameFailure(target, failure.error);
    std::string why = "the backup " + backup + " cannot be made: " +
                      platform::FailureReason(failure);
    NotStored(target, config, why, {});
    DiscardFile(host, temporary.path);
    return failure;
  }
  if (platform::Failure failure = platform::ReplaceFile(host, temporary.path, config); failure.failed()) {
    LogRenameFailure(target, failure.error);
    std::string why = "the new file cannot replace it: " + platform::FailureReason(failure);
    NotStored(target, config, why, {});
    DiscardFile(host, temporary.path);
    return failure;
  }
  if (platform::Failure failure = platform::SyncDirectory(host, home); failure.failed()) {
    context.log.LogLine(1, "I/O error while updating CFG file.");
    std::string why = "its directory cannot be synced to the disk: " +
                      platform::FailureReason(failure);
    return NotStored(target, config, why, std::move(failure));
  }
  return {};
}
