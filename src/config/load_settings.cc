// LoadSettings and the reading of every key.
#include "config/load_settings.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "common/exit_codes.h"
#include "common/paths.h"
#include "common/product.h"
#include "common/text.h"
#include "common/text_file.h"
#include "config/extract_list_syntax.h"
#include "config/key_value_file.h"
#include "config/search_path.h"
#include "config/settings.h"
#include "config/tmp_path_check.h"
#include "platform/platform.h"
#include "run/run_state.h"
#include "runlog/run_log.h"

namespace {

constexpr std::uint8_t kHighestLogLevel = 6;

// The run log does not exist yet: the reason goes to ERROR.LOG, written by
// the same log at level 0, and the program ends before FinishRun is
// installed. A report writes no file, and its sysop is at the console.
// Each line goes to the standard error too, as every level-0 line does:
// an unattended run is read there (a mail from cron, the journal).
RunEnd EndWithErrorLog(const RunState& run, RunLog& log, const std::vector<std::string>& lines,
                       int exit_code) {
  if (run.Report) {
    log.ShowOnConsole(0);
  } else {
    log.OpenRunLog(run.HomeDir + "ERROR.LOG", 0, ProductTitle());
  }
  for (const std::string& line : lines) log.LogLine(0, line);
  log.CloseRunLog();
  return RunEnd{exit_code};
}

RunEnd EndWithErrorLog(const RunState& run, RunLog& log, std::string_view text, int exit_code) {
  return EndWithErrorLog(run, log, std::vector<std::string>{std::string(text)}, exit_code);
}

// A setting refused: the line for ERROR.LOG. Nothing when it is accepted.
using Refusal = std::optional<std::string>;

// A path is used whole or not at all: cut, the files would land elsewhere.
// One that goes into a child's argument text must reach it as one word:
// a double quote cannot be quoted there, and a "<" or ">" would be taken
// for a redirection.
constexpr std::string_view kNotInArgumentText = "\"<>";
Refusal CheckPath(std::string_view key, std::string_view value, bool quoted_for_child) {
  if (value.size() > kLongestPath) {
    return std::string(key) + " longer than " + std::to_string(kLongestPath) +
           " characters.. Cannot continue.";
  }
  if (quoted_for_child && value.find_first_of(kNotInArgumentText) != std::string_view::npos) {
    return std::string(key) + " holds a double quote, < or >.. Cannot continue.";
  }
  return std::nullopt;
}

Refusal ReadDirectory(KeyValueFile& file, std::string_view key, std::string& path) {
  path = file.ReadString(key);
  // The message files are only read; the work and output directories go
  // into the archiver's and the hook's argument texts.
  if (Refusal refusal = CheckPath(key, path, key != "FAQPATH")) return refusal;
  AddBackslash(path);
  return std::nullopt;
}

// The words before the path are the ones stored tools look for. The
// path is the one the run would list, and a relative FAQPATH says from
// where it was taken.
Refusal CheckSpool(platform::Host& host, KeyValueFile& file, const std::string& faq_path) {
  platform::Failure failure = platform::CheckListableDirectory(host, faq_path);
  if (!failure.failed()) return std::nullopt;
  std::string written = file.ReadString("FAQPATH");
  std::string shown = written.empty() || !platform::IsPathDelimiter(written.front())
                          ? "\"" + written + "\", relative to the current directory, is "
                          : "";
  return "FAQPath not found.. Cannot continue. FAQPATH " + shown + faq_path + ": " +
         platform::FailureReason(failure);
}

// A report makes nothing; a missing directory is then simply empty.
void MakeMissingDirectory(platform::Host& host, const RunState& run, const std::string& path) {
  if (!run.Report && !DirectoryExists(host, path)) MakeDirectoryPath(host, path);
}

void ReadNumbersAndNames(KeyValueFile& file, RunSettings& settings) {
  settings.LastCheck = file.ReadInteger("LASTCHECK");
  settings.OkValue = static_cast<std::int16_t>(file.ReadInteger("OKVALUE"));
  settings.LogLevel = NarrowLogLevel(file.ReadInteger("LOGLEVEL"));
  settings.LogFile = file.ReadString("LOGFILE");
  settings.Unknown = file.ReadString("UNKNOWN");
}

// The limit is CHILDTIME's when the key is there, and the default when it
// is not: an old configuration still gets a limit. (The reader refuses a
// negative one.)
void ReadChildTime(KeyValueFile& file, RunSettings& settings) {
  std::int32_t seconds = file.Find("CHILDTIME") == nullptr ? -1 : file.ReadInteger("CHILDTIME");
  settings.ChildTime = seconds < 0 ? kDefaultChildTime : static_cast<std::uint32_t>(seconds);
}

void ReadSwitches(KeyValueFile& file, RunSettings& settings) {
  settings.Make4Dos = file.ReadBoolean("MAKE4DOS");
  settings.MakeDiz = file.ReadBoolean("MAKEDIZ");
  settings.BufferIo = file.ReadBoolean("BUFFERIO");
  settings.DelFirst = file.ReadBoolean("DELFIRST");
  settings.DoSort = file.ReadBoolean("DOSORT");
  settings.LowSpace = file.ReadBoolean("LOWSPACE");
  settings.MakeTick = file.ReadBoolean("MAKETICK");
  settings.TickSha256 = file.ReadBoolean("TICKSHA256");
}

// A code page the program cannot write would leave every description as
// raw UTF-8 without a word; it is refused as any other unusable value.
Refusal ReadCharset(KeyValueFile& file, RunSettings& settings) {
  settings.Charset = UpperText(file.ReadString("CHARSET"));
  if (settings.Charset.empty() || settings.Charset == "CP437") return std::nullopt;
  return "CHARSET " + settings.Charset + " not known.. Cannot continue.";
}

void ReadTicValues(KeyValueFile& file, RunSettings& settings) {
  settings.TickNode = file.ReadString("TICKNODE");
  settings.TickPw = file.ReadString("TICKPW");
  settings.TickArea = file.ReadString("TICKAREA");
}

Refusal ReadCompress(platform::Host& host, KeyValueFile& file, RunSettings& settings) {
  settings.CompressAsRead = file.ReadString("COMPRESS");
  std::string_view rest = settings.CompressAsRead;
  std::string program = TakeWholeWord(&rest, true);
  settings.CompressArgs = rest;
  if (Refusal refusal = CheckPath("COMPRESS", program, false)) return refusal;
  settings.CompressProgram = FindOnSearchPath(host, program);
  return std::nullopt;
}

// The output directories of EXTRACT.LST and its group words, which become
// work directories, go into the archiver's and the hook's argument texts
// as the settings' paths do. They are refused before the run changes
// anything, rather than when the group is packed. A list that cannot be
// read is the intake's to report.
Refusal CheckExtractListPaths(platform::Host& host, std::string_view home_dir) {
  TextReader list(host);
  if (list.Open(ExtractListPath(home_dir)) != platform::kNoError) return std::nullopt;
  ListLines<std::string> lines(list);
  while (lines.Next()) {
    std::string_view rest = lines.Body();
    ListLineKind kind = lines.Kind();
    if (kind == ListLineKind::kEmpty || kind == ListLineKind::kComment) continue;
    if (kind == ListLineKind::kSettings) {
      // A refused settings line is used by no look-up.
      ListSetting setting = ReadListSetting(rest);
      if (!setting.Problem.empty() || setting.Key != ListSettingKey::kPath) continue;
      if (Refusal refusal = CheckPath("PATH= of EXTRACT.LST", setting.Value, true)) {
        return refusal;
      }
    } else if (TakeListWord(&rest, false).view().find_first_of(kNotInArgumentText) !=
               std::string::npos) {
      return "EXTRACT.LST group holds a double quote, < or >.. Cannot continue.";
    }
  }
  return std::nullopt;
}

// The names that are joined to the home directory, and COMSPEC, which runs
// DOFAQS.BAT.
Refusal CheckOtherPaths(platform::Host& host, const RunSettings& settings,
                        std::string_view home_dir) {
  if (Refusal refusal = CheckPath("LOGFILE", settings.LogFile, false)) return refusal;
  if (Refusal refusal = CheckPath("UNKNOWN", settings.Unknown, false)) return refusal;
  if (Refusal refusal = CheckPath("COMSPEC", platform::EnvironmentValue(host, "COMSPEC"), false)) {
    return refusal;
  }
  return CheckExtractListPaths(host, home_dir);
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

std::optional<std::string> ReadSettings(RunContext& context, KeyValueFile& file) {
  platform::Host& host = context.host;
  const RunState& run = context.run;
  RunSettings& settings = context.settings;
  settings = RunSettings{};
  if (Refusal refusal = ReadDirectory(file, "FAQPATH", settings.FaqPath)) return refusal;
  if (Refusal refusal = CheckSpool(host, file, settings.FaqPath)) return refusal;
  if (Refusal refusal = ReadDirectory(file, "TMPPATH", settings.TmpPath)) return refusal;
  if (Refusal refusal = ReadDirectory(file, "OUTPATH", settings.OutPath)) return refusal;
  std::string tmp_path_refusal =
      TmpPathRefusal(host, settings.TmpPath, run.HomeDir, settings.FaqPath, settings.OutPath);
  if (!tmp_path_refusal.empty()) return tmp_path_refusal + ".. Cannot continue.";
  MakeMissingDirectory(host, run, settings.TmpPath);
  MakeMissingDirectory(host, run, settings.OutPath);
  ReadNumbersAndNames(file, settings);
  ReadChildTime(file, settings);
  ReadSwitches(file, settings);
  ReadTicValues(file, settings);
  if (Refusal refusal = ReadCompress(host, file, settings)) return refusal;
  if (Refusal refusal = CheckOtherPaths(host, settings, run.HomeDir)) return refusal;
  return ReadCharset(file, settings);
}

RunEndOrNone LoadSettings(RunContext& context) {
  platform::Host& host = context.host;
  const RunState& run = context.run;
  RunLog& log = context.log;
  KeyValueFile file(host);
  file.Init();
  if (!file.HasBuffer()) return EndWithErrorLog(run, log, "Not enough memory!", kExitNoMemory);
  if (platform::Failure failure = file.LoadFile(run.HomeDir + run.CfgName); failure.failed()) {
    std::string reason = platform::FailureReason(failure);
    file.Done();
    return EndWithErrorLog(run, log,
                           run.CfgName + " not found... " + run.HomeDir + run.CfgName + ": " +
                               reason,
                           kExitConfiguration);
  }
  if (!file.Problems().empty()) {
    std::vector<std::string> lines;
    for (const ConfigProblem& problem : file.Problems()) {
      lines.push_back(ProblemLine(run.HomeDir + run.CfgName, problem));
    }
    file.Done();
    return EndWithErrorLog(run, log, lines, kExitConfiguration);
  }
  if (std::optional<std::string> refusal = ReadSettings(context, file)) {
    file.Done();
    return EndWithErrorLog(run, log, *refusal, kExitConfiguration);
  }
  file.Done();
  return std::nullopt;
}

void StartRunLog(RunContext& context) {
  platform::Host& host = context.host;
  const RunState& run = context.run;
  const RunSettings& settings = context.settings;
  RunLog& log = context.log;
  if (run.Report) {
    log.ShowOnConsole(settings.LogLevel);
  } else {
    std::string log_file = InHomeDirectory(run.HomeDir, settings.LogFile);
    platform::Failure failure = log.OpenRunLog(log_file, settings.LogLevel, ProductTitle());
    // Without its log the night leaves no account of itself: the sysop
    // hears of it, as of the errors, which still reach standard error.
    if (!settings.LogFile.empty() && !log.IsOpen()) {
      platform::ErrorWriteLine(host, "Couldn't open the log " + log_file + ": " +
                                         platform::FailureReason(failure));
    }
  }
  if (!(UpperText(run.CfgName) == "TALVORN.CFG")) {
    log.LogLine(3, "Using: " + run.CfgName);
  }
}
