// The run of Talvorn, phase by phase. Each phase is one call; a switch on
// the command line skips the phases it names.
#include "driver/driver.h"

#include <string>
#include <vector>

#include "common/files.h"
#include "common/paths.h"
#include "common/product.h"
#include "common/switches.h"
#include "common/text.h"
#include "common/types.h"
#include "config/load_settings.h"
#include "config/message_range.h"
#include "config/run_context.h"
#include "config/save_settings.h"
#include "config/settings.h"
#include "driver/check.h"
#include "driver/home_owner.h"
#include "driver/log_deletion.h"
#include "driver/message_loop.h"
#include "driver/report.h"
#include "driver/run_lock.h"
#include "intake/extract_list_check.h"
#include "intake/filing_memory.h"
#include "intake/read_buffer.h"
#include "launcher/launcher_state.h"
#include "packaging/packaging_pass.h"
#include "platform/platform.h"
#include "runlog/host_failure.h"
#include "runlog/run_log.h"

namespace {

platform::ExitProcedure previous_exit_procedure = nullptr;
// The exit procedure is a plain function pointer and takes nothing, so the
// host it writes its console line on and the log it closes are handed to
// it here, when it is installed.
platform::Host* finishing_host = nullptr;
RunLog* finishing_log = nullptr;

// The switch words: a parameter that none of them begins (after its first
// character) is refused, so that a typing slip never does a night's run.
constexpr std::string_view kSwitchWords[] = {"?",       "CFG=",    "RESCAN", "DELLOGS",
                                             "NOSEARCH", "NOCLEAN", "KEEPCFG", "REPORT",
                                             "CHECK"};

bool HelpAsked(platform::Host& host) {
  return SwitchPresent(host, "?") || ParameterIs(host, "-h") || ParameterIs(host, "/h") ||
         ParameterIs(host, "--help");
}

// Nothing is done: no file is read or written.
void RefuseUnknownSwitch(platform::Host& host) {
  std::string unknown = UnknownSwitch(host, kSwitchWords);
  if (unknown.empty()) return;
  std::string line = "Unknown switch " + unknown + "; talvorn -? lists the switches";
  platform::ErrorWriteLine(host, line);
  platform::EndProgram(host, kExitConfiguration);
}

[[noreturn]] void EndWithoutHome(platform::Host& host, std::string_view text) {
  platform::ConsoleWriteLine(host, text);
  platform::ErrorWriteLine(host, text);
  platform::EndProgram(host, kExitConfiguration);
}

// The home TALVORN names is there and is a directory; otherwise every
// later message would blame a file in it.
void RequireExistingHome(platform::Host& host, const RunState& run) {
  std::string home(run.HomeDir.view().substr(0, run.HomeDir.size() - 1));
  std::uint8_t attributes = 0;
  std::string reason;
  if (home.empty()) return;  // the root
  if (platform::DosError error = platform::GetAttributes(host, home, &attributes)) {
    reason = platform::FailureReason(platform::FailureOf(host, error));
  } else if ((attributes & platform::kAttrDirectory) == 0) {
    reason = "Not a directory";
  } else {
    return;
  }
  EndWithoutHome(host, "Home directory not found.. Cannot continue. TALVORN is " +
                           run.HomeDir.str() + ": " + reason);
}

// Nothing is written before the home directory is known to be one: a home
// too long to be used whole would be another directory, and the program's
// own directory without a configuration in it is an installed program's
// (/usr/bin), not a BBS's. Neither gets even an ERROR.LOG, so the console
// and stderr say why.
void RequireHomeDirectory(platform::Host& host, const RunState& run) {
  if (run.HomeDir.empty()) {
    std::string home = platform::EnvironmentValue(host, "TALVORN");
    std::string from = home.empty() ? "the program's directory" : "TALVORN";
    if (home.empty()) home = DirectoryPart(platform::ProgramPath(host));
    EndWithoutHome(host, "Home directory too long.. Cannot continue. " + from + " is " + home +
                             ": " + std::to_string(home.size()) + " characters, more than " +
                             std::to_string(kLongestPath));
  }
  // It is DOFAQS.BAT's fourth parameter, and must reach it as one word.
  if (run.HomeDir.find_first_of("\"<>") != std::string::npos) {
    EndWithoutHome(host, "Home directory holds a double quote, < or >.. Cannot continue. " +
                             run.HomeDir.str());
  }
  if (!platform::EnvironmentValue(host, "TALVORN").empty()) {
    RequireExistingHome(host, run);
    return;
  }
  // The file itself, never a wildcard's match of some other one.
  std::uint8_t attributes = 0;
  if (platform::GetAttributes(host, run.HomeDir + run.CfgName, &attributes) ==
          platform::kNoError &&
      (attributes & platform::kAttrDirectory) == 0) {
    return;
  }
  EndWithoutHome(host, "TALVORN is not set and the program's directory " + run.HomeDir +
                           " holds no " + run.CfgName +
                           ": set TALVORN to the home directory.. Cannot continue.");
}

// The run log of this run is open and its file matches HomeDir + LOGFILE:
// it is closed around the deletion, never deleted under its writer, and
// opened again as a fresh log that starts with its header.
void DeleteLogs(RunContext& context) {
  const RunSettings& settings = context.settings;
  std::string logs = InHomeDirectory(context.run.HomeDir, settings.LogFile);
  context.log.CloseRunLog();
  DeleteLogFiles(context.host, logs, context.run, settings);
  context.log.OpenRunLog(logs, settings.LogLevel, ProductTitle());
}

void LogRange(const RunState& run, const RunSettings& settings, RunLog& log) {
  if (!run.Rescan && !run.SpoolUnlisted && run.FirstMessage > run.LastMessage) {
    log.LogLine(3, "No new msgfiles found.");
  }
  if (run.Rescan) {
    log.LogLine(3, settings.LowSpace ? "LowSpace option, rescan forced."
                                     : "Rescan requested.");
  }
}

// A report walks the same phases, says what each would do and writes
// nothing, so it never writes the settings back.
// Before LASTCHECK says the night is done, what the night wrote is on
// disk: the archives, TIC files and description files in the output
// directories, the work directories and the lists of the home.
bool SyncWrittenFileSystems(RunContext& context, const PackSummary& summary) {
  platform::Host& host = context.host;
  std::vector<std::string> written = {context.run.HomeDir.str(), context.settings.TmpPath.str()};
  written.insert(written.end(), summary.output_directories.begin(),
                 summary.output_directories.end());
  std::vector<std::string> synced;
  bool all = true;
  for (const std::string& path : written) {
    bool seen = false;
    for (const std::string& done : synced) seen = seen || platform::SameDrive(host, done, path);
    if (seen) continue;
    if (platform::DosError error = platform::SyncFileSystem(host, path)) {
      context.log.LogLine(1, "Couldn't write the night's files to disk on " + path + ": " +
                                 platform::FailureReason(platform::FailureOf(host, error)));
      all = false;
    }
    synced.push_back(path);
  }
  return all;
}

void RunPhases(RunContext& context) {
  platform::Host& host = context.host;
  RunState& run = context.run;
  RunLog& log = context.log;
  // What filing remembers from message to message, and the buffer the
  // messages and EXTRACT.LST are read through: this run's own.
  FilingMemory filing;
  SharedReadBuffer read_buffer;
  PackSummary summary;
  bool packed = false;
  std::vector<std::string> filed_groups;
  if (SwitchPresent(host, "NOSEARCH")) {
    log.LogLine(3, "NoSearch parameter found.. Skipping search.");
  } else if (run.Report) {
    filed_groups = ReportArticles(context, filing, read_buffer);
    log.LogLine(3, "Checked " + IntToText(run.HandledCount) + " files.");
  } else {
    EndRunWhenGiven(host, RunMessageLoop(context, filing, read_buffer));
    platform::ConsoleWriteLine(host, "");
    log.LogLine(3, "Checked " + IntToText(run.HandledCount) + " files.");
  }
  if (SwitchPresent(host, "NOCLEAN")) {
    log.LogLine(3, "NoClean parameter found.. Skipping cleaning up.");
  } else if (run.Report) {
    ReportGroups(context, read_buffer, filed_groups);
  } else {
    summary = PackAllGroups(context, read_buffer);
    EndRunWhenGiven(host, summary.end);
    packed = true;
    std::string failure;
    if (!filing.Records.ForgetPackedGroups(context.host, context.settings, &failure)) {
      log.LogLine(1, failure);
      run.Incomplete = true;
    }
  }
  if (run.Report) return;
  if (SwitchPresent(host, "KEEPCFG")) {
    log.LogLine(3, "KeepCFG parameter found.. Keeping the old CFG.");
  } else if (!SyncWrittenFileSystems(context, summary)) {
    run.Incomplete = true;  // LASTCHECK stays: the next night redoes what may be lost
  } else if (!SaveSettings(host, run.HomeDir, run.CfgName, run.LastMessage, log)) {
    run.Incomplete = true;  // the next night does this one's messages again
  }
  if (packed) log.LogLine(3, PackSummaryLine(summary));
}

}  // namespace

ShortString<12> CfgNameFromSwitch(std::string_view value) {
  ShortString<12> name = UpperText(value);
  if (name.view().find('.') == std::string_view::npos) name = name + ".CFG";
  return name;
}

// A subsystem that met a cause to end the run logged it and handed up its
// exit code; the process ends here, through the exit chain.
void EndRunWhenGiven(platform::Host& host, const RunEndOrNone& end) {
  if (end) platform::EndProgram(host, end->exit_code);
}

void FinishRun() {
  platform::Host& host = *finishing_host;
  platform::InstallExitProcedure(host, previous_exit_procedure);
  platform::ConsoleWriteLine(host, "Ready...");
  if (finishing_log != nullptr && finishing_log->IsOpen()) {
    finishing_log->WriteSeparatorLine();
    finishing_log->WriteEmptyLine();
    finishing_log->CloseRunLog();
  }
}

void RunTalvorn(platform::Host& host) {
  // The run's own objects, handed down through `context`. This frame lives
  // until the process ends in EndProgram, so the exit procedure can still
  // close the log.
  RunSettings settings;
  RunState run;
  MessageRecord message;
  LauncherState launcher;
  RunLog log(host);
  RunContext context{host, settings, run, message, launcher, log};
  platform::ExclusiveLock run_lock(host);
  run.HomeDir = HomeDirectory(host, "TALVORN");
  if (ParameterIs(host, "--version")) {
    platform::ConsoleWriteLine(host, ProductTitle());
    platform::EndProgram(host, kExitOk);
  }
  WriteBanner(host);
  if (HelpAsked(host)) {
    WriteHelp(host);
    platform::EndProgram(host, kExitOk);
  }
  RefuseUnknownSwitch(host);
  if (SwitchPresent(host, "CFG=")) run.CfgName = CfgNameFromSwitch(SwitchValue(host, "CFG="));
  run.Rescan = SwitchPresent(host, "RESCAN");
  run.Report = SwitchPresent(host, "REPORT");
  RequireHomeDirectory(host, run);
  // A check and a report write nothing and take no lock; a run takes it
  // before anything that another run might change is read.
  if (SwitchPresent(host, "CHECK")) RunCheck(context);
  if (!run.Report) {
    RefuseRootRunInOthersHome(host, run.HomeDir.view());
    TakeRunLock(host, run_lock, run.HomeDir, run.CfgName);
  }
  EndRunWhenGiven(host, LoadSettings(host, run, settings, log));
  StartRunLog(host, run, settings, log);
  FindMessageRange(host, settings, run, log);
  platform::SetChildTimeLimit(host, settings.ChildTime);

  platform::ConsoleWriteLine(host, "Use Talvorn -? for commandline parameters");
  platform::ConsoleWriteLine(host, "");
  previous_exit_procedure = platform::CurrentExitProcedure(host);
  finishing_host = &host;
  finishing_log = &log;
  platform::InstallExitProcedure(host, FinishRun);
  if (SwitchPresent(host, "DELLOGS") && !run.Report) DeleteLogs(context);
  LogRange(run, settings, log);
  ReportExtractListProblems(context);

  run.HandledCount = 0;
  RunPhases(context);
  platform::EndProgram(host, run.Incomplete ? kExitIncomplete : kExitOk);
}
