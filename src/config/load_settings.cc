// LoadSettings and the reading of every key.
#include "config/load_settings.h"

#include <utility>
#include <vector>

#include "common/exit_codes.h"
#include "common/paths.h"
#include "common/product.h"
#include "common/text.h"
#include "common/text_file.h"
#include "common/types.h"
#include "config/key_value_file.h"
#include "config/message_range.h"
#include "config/search_path.h"
#include "config/settings.h"
#include "config/tmp_path_check.h"
#include "platform/platform.h"
#include "runlog/run_log.h"

namespace {

constexpr std::uint8_t kHighestLogLevel = 6;

// The run log does not exist yet: the reason goes to ERROR.LOG, written by
// the same log at level 0, and the program ends before FinishRun is
// installed. A report writes no file, and its sysop is at the console.
// Each line goes to the standard error too, as every level-0 line does:
// an unattended run is read there (a mail from cron, the journal).
RunEnd EndWithErrorLog(const std::vector<std::string>& lines, int exit_code) {
  RunLog& log = MainLog();
  if (Run.Report) {
    log.ShowOnConsole(0);
  } else {
    log.OpenRunLog(Run.HomeDir + "ERROR.LOG", 0, ProductTitle());
  }
  for (const std::string& line : lines) log.LogLine(0, line);
  log.CloseRunLog();
  return RunEnd{exit_code};
}

RunEnd EndWithErrorLog(std::string_view text, int exit_code) {
  return EndWithErrorLog(std::vector<std::string>{std::string(text)}, exit_code);
}

bool Refuse(std::string* failure, std::string text) {
  if (failure != nullptr) *failure = std::move(text);
  return false;
}

// A path is used whole or not at all: cut, the files would land elsewhere.
// One that goes into a child's argument text must reach it as one word:
// a double quote cannot be quoted there, and a "<" or ">" would be taken
// for a redirection.
constexpr std::string_view kNotInArgumentText = "\"<>";
bool CheckPath(std::string_view key, std::string_view value, bool quoted_for_child,
               std::string* failure) {
  if (value.size() > kLongestPath) {
    return Refuse(failure, std::string(key) + " longer than " + std::to_string(kLongestPath) +
                               " characters.. Cannot continue.");
  }
  if (quoted_for_child && value.find_first_of(kNotInArgumentText) != std::string_view::npos) {
    return Refuse(failure, std::string(key) + " holds a double quote, < or >.. Cannot continue.");
  }
  return true;
}

bool ReadDirectory(KeyValueFile& file, std::string_view key, std::string* path,
                   std::string* failure) {
  *path = file.ReadString(key);
  // The message files are only read; the work and output directories go
  // into the archiver's and the hook's argument texts.
  if (!CheckPath(key, *path, key != "FAQPATH", failure)) return false;
  AddBackslash(*path);
  return true;
}

// A report makes nothing; a missing directory is then simply empty.
void MakeMissingDirectory(const std::string& path) {
  if (!Run.Report && !DirectoryExists(path)) MakeDirectoryPath(path);
}

void ReadNumbersAndNames(KeyValueFile& file) {
  Settings.LastCheck = file.ReadInteger("LASTCHECK");
  Settings.OkValue = static_cast<std::int16_t>(file.ReadInteger("OKVALUE"));
  Settings.LogLevel = NarrowLogLevel(file.ReadInteger("LOGLEVEL"));
  Settings.LogFile = file.ReadString("LOGFILE");
  Settings.Unknown = file.ReadString("UNKNOWN");
}

// The limit is CHILDTIME's when the key is there, and the default when it
// is not: an old configuration still gets a limit. (The reader refuses a
// negative one.)
void ReadChildTime(KeyValueFile& file) {
  std::int32_t seconds = file.Find("CHILDTIME") == nullptr ? -1 : file.ReadInteger("CHILDTIME");
  Settings.ChildTime = seconds < 0 ? kDefaultChildTime : static_cast<std::uint32_t>(seconds);
}

void ReadSwitches(KeyValueFile& file) {
  Settings.Make4Dos = file.ReadBoolean("MAKE4DOS");
  Settings.MakeDiz = file.ReadBoolean("MAKEDIZ");
  Settings.BufferIo = file.ReadBoolean("BUFFERIO");
  Settings.DelFirst = file.ReadBoolean("DELFIRST");
  Settings.DoSort = file.ReadBoolean("DOSORT");
  Settings.LowSpace = file.ReadBoolean("LOWSPACE");
  Settings.MakeTick = file.ReadBoolean("MAKETICK");
  Settings.TickSha256 = file.ReadBoolean("TICKSHA256");
}

// A code page the program cannot write would leave every description as
// raw UTF-8 without a word; it is refused as any other unusable value.
bool ReadCharset(KeyValueFile& file, std::string* failure) {
  Settings.Charset = UpperText(file.ReadString("CHARSET"));
  if (Settings.Charset.empty() || Settings.Charset == "CP437") return true;
  if (failure != nullptr) *failure = "CHARSET " + Settings.Charset + " not known.. Cannot continue.";
  return false;
}

void ReadTicValues(KeyValueFile& file) {
  Settings.TickNode = file.ReadString("TICKNODE");
  Settings.TickPw = file.ReadString("TICKPW");
  Settings.TickArea = file.ReadString("TICKAREA");
}

bool ReadCompress(KeyValueFile& file, std::string* failure) {
  Settings.CompressAsRead = file.ReadString("COMPRESS");
  std::string_view rest = Settings.CompressAsRead;
  std::string program = TakeWholeWord(&rest, true);
  Settings.CompressArgs = rest;
  if (!CheckPath("COMPRESS", program, false, failure)) return false;
  Settings.CompressProgram = FindOnSearchPath(program);
  return true;
}

// The output directories of EXTRACT.LST and its group words, which become
// work directories, go into the archiver's and the hook's argument texts
// as the settings' paths do. They are refused before the run changes
// anything, rather than when the group is packed. A list that cannot be
// read is the intake's to report.
bool CheckExtractListPaths(std::string* failure) {
  TextReader list;
  if (list.Open(Run.HomeDir + "EXTRACT.LST") != platform::kNoError) return true;
  std::string line;
  while (list.ReadLine(&line)) {
    if (line.empty() || line[0] == '#') continue;
    std::string_view rest = line;
    if (line[0] == '[') {
      rest.remove_prefix(1);
      if (!rest.empty() && rest.back() == ']') rest.remove_suffix(1);
      std::size_t equals = rest.find('=');
      if (equals == std::string_view::npos || !(UpperText(rest.substr(0, equals)) == "PATH")) {
        continue;
      }
      if (!CheckPath("PATH= of EXTRACT.LST", rest.substr(equals + 1), true, failure)) {
        return false;
      }
    } else if (TakeWholeWord(&rest, false).find_first_of(kNotInArgumentText) !=
               std::string::npos) {
      return Refuse(failure,
                    "EXTRACT.LST group holds a double quote, < or >.. Cannot continue.");
    }
  }
  return true;
}

// The names that are joined to the home directory, and COMSPEC, which runs
// DOFAQS.BAT.
bool CheckOtherPaths(std::string* failure) {
  return CheckPath("LOGFILE", Settings.LogFile, false, failure) &&
         CheckPath("UNKNOWN", Settings.Unknown, false, failure) &&
         CheckPath("COMSPEC", platform::EnvironmentValue("COMSPEC"), false, failure) &&
         CheckExtractListPaths(failure);
}

// What the spool holds is not known: nothing of it is read, and LASTCHECK
// is written back as it was, never lowered to what a part listing saw.
void GiveUpTheSpool(const ListedNumbers& listed) {
  std::string reason = listed.HostErrno != 0 ? platform::HostErrorText(listed.HostErrno)
                                             : "DOS error " + std::to_string(listed.Error);
  LogLine(1, "Couldn't list FAQPATH " + Settings.FaqPath + ": " + reason +
                  "; no message is read this run.");
  Run.SpoolUnlisted = true;
  Run.Incomplete = true;
  Run.FirstMessage = 2147483647;
  Run.LastMessage = Settings.LastCheck;
  Run.SparseRange = true;  // with no number listed: nothing is walked
  Run.ListedMessages.clear();
}

void FindMessageRange() {
  ListedNumbers listed;
  MessageRange present = ScanMessageNumbers(Settings.FaqPath, &listed);
  if (listed.Failed) {
    if (Settings.LowSpace) Run.Rescan = true;
    GiveUpTheSpool(listed);
    return;
  }
  if (Settings.LowSpace) Run.Rescan = true;
  // A spool emptied and refilled from 1 has its highest number below
  // LASTCHECK: every message in it is new, and is read as in a rescan.
  if (present.First <= present.Last && present.Last < Settings.LastCheck) Run.Rescan = true;
  MessageRange range =
      RangeAfterLastCheck(present, Settings.LastCheck, Run.Rescan);
  Run.FirstMessage = range.First;
  Run.LastMessage = range.Last;
  Run.ListedMessages.clear();
  Run.SparseRange = false;
  if (listed.Complete) {
    std::vector<MessageNumber> numbers = ListedInRange(listed.Numbers, range.First, range.Last);
    Run.SparseRange = IsSparseRange(range.First, range.Last, numbers.size());
    if (Run.SparseRange) Run.ListedMessages = std::move(numbers);
  }
}

}  // namespace

std::string ProblemLine(std::string_view file, const ConfigProblem& problem) {
  std::string line(file);
  if (problem.Line > 0) line += ":" + std::to_string(problem.Line);
  return line + ": " + problem.Text;
}

std::uint8_t NarrowLogLevel(std::int32_t value) {
  auto level = static_cast<std::uint8_t>(static_cast<std::uint32_t>(value));
  return level > kHighestLogLevel ? kHighestLogLevel : level;
}

bool ReadSettings(KeyValueFile& file, std::string* failure) {
  Settings = RunSettings{};
  if (!ReadDirectory(file, "FAQPATH", &Settings.FaqPath, failure)) return false;
  if (!DirectoryExists(Settings.FaqPath)) {
    if (failure != nullptr) *failure = "FAQPath not found.. Cannot continue.";
    return false;
  }
  if (!ReadDirectory(file, "TMPPATH", &Settings.TmpPath, failure)) return false;
  if (!ReadDirectory(file, "OUTPATH", &Settings.OutPath, failure)) return false;
  std::string refusal =
      TmpPathRefusal(Settings.TmpPath, Run.HomeDir, Settings.FaqPath, Settings.OutPath);
  if (!refusal.empty()) {
    if (failure != nullptr) *failure = refusal + ".. Cannot continue.";
    return false;
  }
  MakeMissingDirectory(Settings.TmpPath);
  MakeMissingDirectory(Settings.OutPath);
  ReadNumbersAndNames(file);
  ReadChildTime(file);
  ReadSwitches(file);
  ReadTicValues(file);
  return ReadCompress(file, failure) && CheckOtherPaths(failure) && ReadCharset(file, failure);
}

RunEndOrNone LoadSettings() {
  KeyValueFile file;
  file.Init();
  if (!file.HasBuffer()) return EndWithErrorLog("Not enough memory!", kExitNoMemory);
  if (!file.LoadFile(Run.HomeDir + Run.CfgName)) {
    file.Done();
    return EndWithErrorLog(Run.CfgName + " not found...", kExitConfiguration);
  }
  if (!file.Problems().empty()) {
    std::vector<std::string> lines;
    for (const ConfigProblem& problem : file.Problems()) {
      lines.push_back(ProblemLine(Run.HomeDir + Run.CfgName, problem));
    }
    file.Done();
    return EndWithErrorLog(lines, kExitConfiguration);
  }
  std::string failure;
  if (!ReadSettings(file, &failure)) {
    file.Done();
    return EndWithErrorLog(failure, kExitConfiguration);
  }
  file.Done();
  if (Run.Report) {
    MainLog().ShowOnConsole(Settings.LogLevel);
  } else {
    std::string log_file = InHomeDirectory(Settings.LogFile);
    MainLog().OpenRunLog(log_file, Settings.LogLevel, ProductTitle());
    // Without its log the night leaves no account of itself: the sysop
    // hears of it, as of the errors, which still reach standard error.
    if (!Settings.LogFile.empty() && !MainLog().IsOpen()) {
      platform::ErrorWriteLine("Couldn't open the log " + log_file + ": " +
                               platform::HostErrorText(platform::LastHostErrno()));
    }
  }
  if (!(UpperText(Run.CfgName) == "TALVORN.CFG")) {
    LogLine(3, "Using: " + Run.CfgName);
  }
  FindMessageRange();
  return std::nullopt;
}
