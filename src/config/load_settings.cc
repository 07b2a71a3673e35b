// LoadSettings and the reading of every key.
#include "config/load_settings.h"

#include <utility>
#include <vector>

#include "common/exit_codes.h"
#include "common/paths.h"
#include "common/product.h"
#include "common/text.h"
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
[[noreturn]] void EndWithErrorLog(const std::vector<std::string>& lines, int exit_code) {
  RunLog& log = MainLog();
  if (Run.Report) {
    log.ShowOnConsole(0);
  } else {
    log.OpenRunLog(Run.HomeDir + "ERROR.LOG", 0, ProductTitle());
  }
  for (const std::string& line : lines) log.LogLine(0, line);
  log.CloseRunLog();
  platform::EndProgram(exit_code);
}

[[noreturn]] void EndWithErrorLog(std::string_view text, int exit_code) {
  EndWithErrorLog(std::vector<std::string>{std::string(text)}, exit_code);
}

// False when the full path does not fit with its separator: cut, every
// file made in it would land beside it (".../work-diNEWS").
bool ReadDirectory(KeyValueFile& file, std::string_view key, ShortString<79>* path,
                   std::string* failure) {
  *path = file.ReadString(key);
  if (AddBackslash(*path)) return true;
  if (failure != nullptr) *failure = std::string(key) + " too long.. Cannot continue.";
  return false;
}

// A report makes nothing; a missing directory is then simply empty.
void MakeMissingDirectory(const ShortString<79>& path) {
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

void ReadCompress(KeyValueFile& file) {
  Settings.CompressArgs = file.ReadString("COMPRESS");
  Settings.CompressAsRead = Settings.CompressArgs;
  Text program = NextWord(Settings.CompressArgs, true);
  Settings.CompressProgram = FindOnSearchPath(program);
}

void FindMessageRange() {
  ListedNumbers listed;
  MessageRange present = ScanMessageNumbers(Settings.FaqPath, &listed);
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
  ReadCompress(file);
  return ReadCharset(file, failure);
}

void LoadSettings() {
  KeyValueFile file;
  file.Init();
  if (!file.HasBuffer()) EndWithErrorLog("Not enough memory!", kExitNoMemory);
  if (!file.LoadFile(Run.HomeDir + Run.CfgName)) {
    file.Done();
    EndWithErrorLog(Run.CfgName + " not found...", kExitConfiguration);
  }
  if (!file.Problems().empty()) {
    std::vector<std::string> lines;
    for (const ConfigProblem& problem : file.Problems()) {
      lines.push_back(ProblemLine(Run.HomeDir + Run.CfgName, problem));
    }
    file.Done();
    EndWithErrorLog(lines, kExitConfiguration);
  }
  std::string failure;
  if (!ReadSettings(file, &failure)) {
    file.Done();
    EndWithErrorLog(failure, kExitConfiguration);
  }
  file.Done();
  if (Run.Report) {
    MainLog().ShowOnConsole(Settings.LogLevel);
  } else {
    MainLog().OpenRunLog(Run.HomeDir + Settings.LogFile, Settings.LogLevel,
                         ProductTitle());
  }
  if (!(UpperText(Run.CfgName) == "TALVORN.CFG")) {
    LogLine(3, "Using: " + Run.CfgName);
  }
  FindMessageRange();
}
