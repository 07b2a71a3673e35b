// The -Check mode. Each finding names the file and the line it comes from:
// a setting's line in the configuration (none for a key left out), a line
// of EXTRACT.LST.
#include "driver/check.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "common/exit_codes.h"
#include "common/files.h"
#include "common/paths.h"
#include "common/text.h"
#include "config/key_value_file.h"
#include "config/load_settings.h"
#include "config/setting_keys.h"
#include "config/settings.h"
#include "config/tmp_path_check.h"
#include "driver/end_run.h"
#include "driver/home_owner.h"
#include "intake/extract_list.h"
#include "intake/extract_list_check.h"
#include "launcher/redirections.h"
#include "platform/platform.h"
#include "run/run_context.h"
#include "run/run_state.h"
#include "runlog/host_failure.h"

namespace {

enum class Level { kError, kWarning, kNote };

class Findings {
 public:
  explicit Findings(platform::Host& host) : host_(host) {}

  void Add(std::string_view file, int line, Level level, std::string_view text) {
    std::string out(file);
    if (line > 0) {
      out += ':';
      out += std::to_string(line);
    }
    out += ": ";
    out += level == Level::kError ? "error" : level == Level::kWarning ? "warning" : "note";
    out += ": ";
    out += text;
    platform::ConsoleWriteLine(host_, out);
    ++counts_[static_cast<int>(level)];
  }

  [[noreturn]] void End() {
    platform::ConsoleWriteLine(host_, "talvorn -Check: " + Count(0, "error") + ", " +
                               Count(1, "warning") + ", " + Count(2, "note") + ".");
    platform::EndProgram(host_, counts_[0] == 0 ? kExitOk : kExitConfiguration);
  }

 private:
  std::string Count(int index, const char* word) {
    return std::to_string(counts_[index]) + " " + word + (counts_[index] == 1 ? "" : "s");
  }
  platform::Host& host_;
  int counts_[3] = {0, 0, 0};
};

// The host starts a program file, or a script with its "#!" line; any
// other file (a script without one) is refused when the run starts it.
bool HostCanStart(platform::Host& host, const std::string& program) {
  platform::FileHandle file;
  if (platform::OpenFile(host, program, platform::Access::kRead, &file) != platform::kNoError) {
    return true;  // what cannot be read here is not judged here
  }
  char head[4] = {};
  std::size_t done = 0;
  platform::DosError error = platform::ReadFile(host, file, head, sizeof head, &done);
  platform::CloseFile(host, &file);
  if (error != platform::kNoError) return true;
  std::string_view start(head, done);
  return start.starts_with("#!") || start == std::string_view("\x7F" "ELF", 4);
}

constexpr std::string_view kCannotStart =
    " is not a program the host can start: a script needs a \"#!\" line";

class ConfigCheck {
 public:
  ConfigCheck(RunContext& context, KeyValueFile& file, Findings& findings)
      : host_(context.host),
        file_(file),
        run_(context.run),
        settings_(context.settings),
        findings_(findings),
        name_(context.run.HomeDir + context.run.CfgName) {}

  int LineOf(std::string_view key) const {
    const ConfigStatement* statement = file_.Find(key);
    return statement == nullptr ? 0 : statement->Line;
  }

  void Add(std::string_view key, Level level, std::string_view text) {
    findings_.Add(name_, LineOf(key), level, text);
  }

  // The spool can be listed and every article in it read.
  void SpoolIsReadable() {
    platform::FindSearch search(host_);
    platform::FindEntry entry;
    constexpr std::uint8_t kEntries = platform::kAttrAny & ~platform::kAttrVolumeLabel;
    platform::Failure error = search.First(settings_.FaqPath + "*.", kEntries, &entry);
    if (error != platform::kNoError && error != platform::kNoMoreFiles) {
      Add("FAQPATH", Level::kError,
          "FAQPATH " + settings_.FaqPath.str() + " cannot be listed: " + platform::FailureReason(error));
      return;
    }
    int unreadable = 0;
    std::string first;
    for (; error == platform::kNoError; error = search.Next(&entry)) {
      if (entry.attributes & platform::kAttrDirectory) continue;
      platform::FileHandle file;
      std::string path = settings_.FaqPath + entry.name;
      if (platform::Failure refused = platform::OpenFile(host_, path, platform::Access::kRead,
                                                         &file, platform::Sharing::kDenyNone); refused.failed()) {
        if (unreadable++ == 0) first = path + ": " + platform::FailureReason(refused);
        continue;
      }
      platform::CloseFile(host_, &file);
    }
    if (error != platform::kNoMoreFiles) {
      Add("FAQPATH", Level::kError,
          "the listing of FAQPATH " + settings_.FaqPath.str() + " broke off: " + platform::FailureReason(error));
    }
    if (unreadable > 0) {
      Add("FAQPATH", Level::kError,
          std::to_string(unreadable) + " article(s) in FAQPATH cannot be read by this user, "
          "the first " + first);
    }
  }

  // The directory is there and writable, or the run can make it.
  void DirectoryIsUsable(std::string_view key, std::string_view file, int line,
                         const std::string& path) {
    std::string what = std::string(key) + " " + path;
    if (DirectoryExists(host_, path)) {
      if (!platform::IsWritableDirectory(host_, path)) {
        findings_.Add(file, line, Level::kError, what + " cannot be written (read-only)");
      } else if (!platform::UserMayWriteDirectory(host_, path)) {
        findings_.Add(file, line, Level::kError, what + " cannot be written by this user");
      }
      return;
    }
    std::string parent = platform::FullPath(path);
    std::string up = std::string(1, platform::kPathSeparator) + "..";
    while (!DirectoryExists(host_, parent) && platform::FullPath(parent + up) != parent) {
      std::uint8_t attributes = 0;
      if (platform::GetAttributes(host_, parent, &attributes) == platform::kNoError) {
        findings_.Add(file, line, Level::kError,
                      what + " cannot be made: " + parent + " is a file");
        return;
      }
      parent = platform::FullPath(parent + up);
    }
    if (!platform::IsWritableDirectory(host_, parent)) {
      findings_.Add(file, line, Level::kError,
                    what + " cannot be made: " + parent + " cannot be written (read-only)");
      return;
    }
    if (!platform::UserMayWriteDirectory(host_, parent)) {
      findings_.Add(file, line, Level::kError,
                    what + " cannot be made: " + parent + " cannot be written by this user");
      return;
    }
    findings_.Add(file, line, Level::kNote, what + " does not exist yet; a run makes it");
  }

  void ProgramsAreFound() {
    std::string_view compress = settings_.CompressAsRead.view();
    std::string word(TakeNextWord(&compress, false).view());
    if (settings_.CompressProgram.empty()) {
      Add("COMPRESS", Level::kError,
          "the archiver " + word + " is found neither as written nor in a directory of PATH");
    } else if (!platform::IsExecutableFile(host_, settings_.CompressProgram)) {
      Add("COMPRESS", Level::kError,
          "the archiver " + settings_.CompressProgram.str() + " cannot be executed by this user");
    } else if (!HostCanStart(host_, settings_.CompressProgram.str())) {
      Add("COMPRESS", Level::kError,
          "the archiver " + platform::ResolveName(host_, settings_.CompressProgram.view()) +
              std::string(kCannotStart));
    } else {
      Add("COMPRESS", Level::kNote,
          "the archiver " + word + " is found in " +
              DirectoryOf(platform::ResolveName(host_, settings_.CompressProgram.view())));
    }
    std::string hook = run_.HomeDir + "DOFAQS.BAT";
    if (!FileExists(host_, hook)) {
      findings_.Add(hook, 0, Level::kWarning,
                    "DOFAQS.BAT is not there; no hook runs before the archiver");
      return;
    }
    Text comspec = platform::EnvironmentValue(host_, "COMSPEC");
    std::string_view rest = comspec.view();
    std::string interpreter(TakeNextWord(&rest, false).view());
    if (interpreter.empty()) {
      findings_.Add(hook, 0, Level::kError, "COMSPEC is not set, so DOFAQS.BAT cannot run");
    } else if (!platform::IsExecutableFile(host_, interpreter)) {
      findings_.Add(hook, 0, Level::kError,
                    "the command interpreter " + interpreter + " (COMSPEC) cannot be executed");
    } else if (!HostCanStart(host_, interpreter)) {
      findings_.Add(hook, 0, Level::kError,
                    "the command interpreter " + interpreter + " (COMSPEC)" +
                        std::string(kCannotStart));
    } else {
      findings_.Add(hook, 0, Level::kNote,
                    "DOFAQS.BAT runs with " + interpreter + ", found in " +
                        DirectoryOf(interpreter));
    }
  }

  // A TIC file without a password is one the format allows, so a run
  // hatches it; -Check warns, as the TIC processor may expect one.
  void TicPassword() {
    if (!settings_.MakeTick || !settings_.TickPw.empty()) return;
    Add(file_.Find("TICKPW") ? "TICKPW" : "MAKETICK", Level::kWarning,
        "MAKETICK is TRUE but TICKPW is empty: the TIC files have no Pw line, and a TIC "
        "processor that expects one refuses them");
  }

  static std::string DirectoryOf(std::string_view path) {
    std::string full = platform::FullPath(path);
    std::size_t slash = full.rfind(platform::kPathSeparator);
    return slash == std::string::npos ? full : full.substr(0, slash + 1);
  }

 private:
  platform::Host& host_;
  KeyValueFile& file_;
  const RunState& run_;
  const RunSettings& settings_;
  Findings& findings_;
  std::string name_;
};

// The launcher takes a redirection out of COMPRESS wherever it stands and
// keeps the words after it; a note shows where the archiver's output goes.
void NoteCompressRedirections(platform::Host& host, const RunSettings& settings,
                              ConfigCheck& config) {
  std::string words;
  if (!DescribeRedirections(host, settings.CompressAsRead.view(), &words)) {
    config.Add("COMPRESS", Level::kNote,
               "COMPRESS holds a redirection that names no file or redirects a stream twice; "
               "the archiver's launch fails with it");
    return;
  }
  if (words.empty()) return;
  config.Add("COMPRESS", Level::kNote,
             "COMPRESS redirects the archiver: " + words +
                 "; the redirection is taken out of its arguments, the words after it stay");
}

// A run as root here would refuse to start.
void WarnRootRunInOthersHome(platform::Host& host, const RunState& run, Findings& findings) {
  std::string words = RootRunInOthersHome(host, run.HomeDir.view());
  if (words.empty()) return;
  findings.Add(run.HomeDir + run.CfgName, 0, Level::kWarning,
               words + "; a run as root here refuses to start");
}

// The key a refusal of ReadSettings is about.
// A refusal begins with its key's name; one that does not (a line of
// EXTRACT.LST) has no line of the configuration.
std::string_view KeyOfFailure(std::string_view failure) {
  const SettingKey* key = FindSettingKey(failure.substr(0, failure.find(' ')));
  return key == nullptr ? std::string_view() : key->Name;
}

// The list's own lines, which need no setting (with `settings`, also the
// paths they join to OUTPATH); its groups into `*groups`.
bool CheckListLines(platform::Host& host, std::string_view home_dir, Findings& findings,
                    std::vector<std::string>* groups, const RunSettings* settings = nullptr) {
  std::string path = ExtractListPath(home_dir);
  ExtractListCheck list = CheckExtractList(host, home_dir, true, settings);
  *groups = std::move(list.Groups);
  if (list.Failure.failed()) {
    findings.Add(path, 0, Level::kError,
                 "EXTRACT.LST cannot be read: " + platform::FailureReason(list.Failure));
    return false;
  }
  for (const ExtractListFinding& finding : list.Findings) {
    findings.Add(path, finding.Line, finding.Error ? Level::kError : Level::kWarning,
                 finding.Text);
  }
  return true;
}

// The directory the list's settings lines give each group. (Their TIC
// values are checked line by line, with the rest of the list.)
void CheckGroupDirectories(RunContext& context, ConfigCheck& config,
                           const std::vector<std::string>& groups) {
  const RunSettings& settings = context.settings;
  std::string path = ExtractListPath(context.run.HomeDir);
  SharedReadBuffer buffer;
  std::vector<std::string> seen{settings.OutPath.str()};
  for (const std::string& group : groups) {
    ExtractEntry entry = GroupDefaults(settings);
    EndRunWhenGiven(context.host, ReadExtractEntry(context, buffer, group, &entry));
    if (std::find(seen.begin(), seen.end(), entry.Path.str()) != seen.end()) continue;
    seen.push_back(entry.Path.str());
    config.DirectoryIsUsable("the [PATH=] directory of group " + group, path, 0, entry.Path.str());
  }
}

}  // namespace

void RunCheck(RunContext& context) {
  RunState& run = context.run;
  RunSettings& settings = context.settings;
  platform::Host& host = context.host;
  run.Report = true;  // nothing is made, not even a missing directory
  Findings findings(host);
  WarnRootRunInOthersHome(host, run, findings);
  std::string name = run.HomeDir + run.CfgName;
  KeyValueFile file(host);
  file.Init();
  if (!file.HasBuffer()) {
    findings.Add(name, 0, Level::kError, "not enough memory to read it");
    findings.End();
  }
  if (platform::Failure failure = file.LoadFile(name); failure.failed()) {
    findings.Add(name, 0, Level::kError, "cannot be read: " + platform::FailureReason(failure));
    findings.End();
  }
  for (const ConfigProblem& problem : file.Problems()) {
    findings.Add(name, problem.Line, Level::kError, problem.Text);
  }
  // Without usable settings only the list's own lines can be checked.
  std::vector<std::string> groups;
  if (!file.Problems().empty()) {
    CheckListLines(host, run.HomeDir, findings, &groups);
    findings.End();
  }
  ConfigCheck config(context, file, findings);
  if (std::optional<std::string> failure = ReadSettings(context, file)) {
    config.Add(KeyOfFailure(*failure), Level::kError, *failure);
    CheckListLines(host, run.HomeDir, findings, &groups);
    findings.End();
  }
  config.SpoolIsReadable();
  // The log, the lock, the unknown list and LASTCHECK's write-back (through
  // a temporary file beside the configuration) are all made there.
  if (!platform::UserMayWriteDirectory(host, run.HomeDir.str())) {
    findings.Add(name, 0, Level::kError,
                 "the home directory " + run.HomeDir.str() +
                     " cannot be written by this user; a run could not store LASTCHECK");
  }
  config.DirectoryIsUsable("TMPPATH", name, config.LineOf("TMPPATH"), settings.TmpPath.str());
  config.DirectoryIsUsable("OUTPATH", name, config.LineOf("OUTPATH"), settings.OutPath.str());
  config.ProgramsAreFound();
  NoteCompressRedirections(host, settings, config);
  config.TicPassword();
  if (CheckListLines(host, run.HomeDir, findings, &groups, &settings)) {
    CheckGroupDirectories(context, config, groups);
  }
  findings.End();
}
