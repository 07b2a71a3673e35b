// The run of Talvorn, phase by phase. Each phase is one call; a switch on
// the command line skips the phases it names.
#include "driver/driver.h"

#include <optional>
#include <string>
#include <vector>

#include "common/files.h"
#include "common/paths.h"
#include "common/product.h"
#include "common/switches.h"
#include "common/text.h"
#include "config/load_settings.h"
#include "config/message_range.h"
#include "config/save_settings.h"
#include "config/settings.h"
#include "config/spool_record.h"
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
#include "run/run_context.h"
#include "run/run_state.h"
#include "runlog/host_failure.h"
#include "runlog/run_log.h"

namespace {

// The switch words: a parameter that none of them begins (after its first
// character) is refused, so that a typing slip never does a night's run.
constexpr std::string_view kSwitchWords[] = {"?",       "CFG=",    "RESCAN", "DELLOGS",
                                             "NOSEARCH", "NOCLEAN", "KEEPCFG", "REPORT",
                                             "CHECK"};
enum SwitchWord { kHelp, kCfg, kRescan, kDelLogs, kNoSearch, kNoClean, kKeepCfg, kReport, kCheck };

// The command line read once; the run looks at what it gave from then on.
RunSwitches ReadSwitches(platform::Host& host) {
  std::vector<bool> present = SwitchesPresent(host, kSwitchWords);
  RunSwitches switches;
  switches.Help = present[kHelp] || ParameterIs(host, "-h") || ParameterIs(host, "/h") ||
                  ParameterIs(host, "--help");
  switches.CfgGiven = present[kCfg];
  if (switches.CfgGiven) switches.CfgValue = SwitchValue(host, "CFG=");
  switches.Rescan = present[kRescan];
  switches.DelLogs = present[kDelLogs];
  switches.NoSearch = present[kNoSearch];
  switches.NoClean = present[kNoClean];
  switches.KeepCfg = present[kKeepCfg];
  switches.Report = present[kReport];
  switches.Check = present[kCheck];
  return switches;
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
  if (platform::Failure failure = platform::GetAttributes(host, home, &attributes); failure.failed()) {
    reason = platform::FailureReason(failure);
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
  DeleteLogFiles(context, logs);
  context.log.OpenRunLog(logs, settings.LogLevel, ProductTitle());
}

// A rescan the program decided on itself was logged with its reason when
// the range was found.
void LogRange(RunContext& context) {
  const RunState& run = context.run;
  const RunSettings& settings = context.settings;
  RunLog& log = context.log;
  if (!run.Rescan && !run.SpoolUnlisted && run.FirstMessage > run.LastMessage) {
    log.LogLine(3, "No new msgfiles found.");
  }
  if (run.Rescan && !run.Renumbered) {
    log.LogLine(3, settings.LowSpace ? "LowSpace option, rescan forced."
                                     : "Rescan requested.");
  }
}

// At the end of the run, what it wrote is on disk, one sync per file
// system: `written` names them (the message loop's, when it left its sync
// to the end), and after a packing so do TMPPATH and the output
// directories (the archives, TIC files and description files, and the
// removal of the work directories).
bool SyncWrittenFileSystems(RunContext& context, std::vector<std::string> written,
                            const PackSummary* summary) {
  platform::Host& host = context.host;
  if (summary != nullptr) {
    written.push_back(context.settings.TmpPath.str());
    written.insert(written.end(), summary->output_directories.begin(),
                   summary->output_directories.end());
  }
  std::vector<std::string> synced;
  bool all = true;
  for (const std::string& path : written) {
    bool seen = false;
    for (const std::string& done : synced) seen = seen || platform::SameDrive(host, done, path);
    if (seen) continue;
    if (platform::Failure failure = platform::SyncFileSystem(host, path); failure.failed()) {
      context.log.LogLine(1, "Couldn't write the night's files to disk on " + path + ": " +
                                 platform::FailureReason(failure));
      all = false;
    }
    synced.push_back(path);
  }
  return all;
}

// LASTCHECK, and the record of the spool that goes with it, are stored
// once the night's FAQs are filed and on disk and before any group is
// packed: a packing that fails or is cut short leaves its work
// directories for the next run, which never files these articles again,
// and a LASTCHECK that cannot be stored leaves the groups unpacked, so
// that the next run files the articles into them once more and packs them
// once. False when LASTCHECK was not stored.
bool StoreLastCheck(RunContext& context, const SpoolRecord& record) {
  RunState& run = context.run;
  std::optional<SpoolRecord> next =
      RecordForLastCheck(context.host, context.settings, run, record, run.LastMessage);
  if (next && !WriteSpoolRecord(context.host, run.HomeDir, run.CfgName, *next, context.log)) {
    run.Incomplete = true;  // the next run cannot tell a renumbering by it
  }
  if (SaveSettings(context).failed()) {
    run.Incomplete = true;
    return false;
  }
  return true;
}

// A report walks the same phases, says what each would do and writes
// nothing, so it never writes the settings back.
void RunPhases(RunContext& context, const SpoolRecord& record) {
  platform::Host& host = context.host;
  RunState& run = context.run;
  RunLog& log = context.log;
  // What filing remembers from message to message, and the buffer the
  // messages and EXTRACT.LST are read through: this run's own.
  FilingMemory filing;
  SharedReadBuffer read_buffer;
  std::vector<std::string> filed_groups;
  std::vector<std::string> loop_written;  // file systems the loop left to the end's sync
  if (run.Switches.NoSearch) {
    log.LogLine(3, "NoSearch parameter found.. Skipping search.");
  } else if (run.Report) {
    filed_groups = ReportArticles(context, filing, read_buffer);
    log.LogLine(3, "Checked " + IntToText(run.HandledCount) + " files.");
  } else {
    // A run that stores no LASTCHECK and packs leaves the loop's sync to
    // the packing's, on the same file systems at the end of the run: the
    // loop's own sync is there to have the FAQs on disk before LASTCHECK
    // says they are filed.
    bool sync_at_end = run.Switches.KeepCfg && !run.Switches.NoClean;
    EndRunWhenGiven(host, RunMessageLoop(context, filing, read_buffer,
                                         sync_at_end ? &loop_written : nullptr));
    platform::ConsoleWriteLine(host, "");
    log.LogLine(3, "Checked " + IntToText(run.HandledCount) + " files.");
  }
  if (run.Report) {
    if (run.Switches.NoClean) {
      log.LogLine(3, "NoClean parameter found.. Skipping cleaning up.");
    } else {
      ReportGroups(context, read_buffer, filed_groups);
    }
    return;
  }
  bool no_clean = run.Switches.NoClean;
  bool keep_cfg = run.Switches.KeepCfg;
  bool stored = false;
  if (no_clean) log.LogLine(3, "NoClean parameter found.. Skipping cleaning up.");
  if (keep_cfg) {
    log.LogLine(3, "KeepCFG parameter found.. Keeping the old CFG.");
  } else {
    stored = StoreLastCheck(context, record);
  }
  if (no_clean) return;
  // A group packed tonight would be packed again, or under DELFIRST made
  // anew without tonight's FAQs, by the next run that files the articles
  // held back (or, with a spool that could not be listed, those still to
  // be read): every group waits for it, whole.
  if (run.HoldsBack) {
    log.LogLine(1, NoPackingText(run));
    if (!SyncWrittenFileSystems(context, loop_written, nullptr)) run.Incomplete = true;
    return;
  }
  if (!keep_cfg && !stored) {
    log.LogLine(1, "No group is packed this run: LASTCHECK was not stored, so the next run "
                   "files these articles again before it packs.");
    return;
  }
  PackSummary summary = PackAllGroups(context, read_buffer);
  EndRunWhenGiven(host, summary.end);
  std::string failure;
  if (!filing.Records.ForgetPackedGroups(context, &failure)) {
    log.LogLine(1, failure);
    run.Incomplete = true;
  }
  if (!SyncWrittenFileSystems(context, loop_written, &summary)) run.Incomplete = true;
  log.LogLine(3, PackSummaryLine(summary));
}

}  // namespace

ShortString<12> CfgNameFromSwitch(std::string_view value) {
  ShortString<12> name = UpperText(value);
  if (name.view().find('.') == std::string_view::npos) name = name + ".CFG";
  return name;
}

void FinishRun(platform::Host& host, RunLog& log) {
  platform::ConsoleWriteLine(host, "Ready...");
  if (log.IsOpen()) {
    log.WriteSeparatorLine();
    log.WriteEmptyLine();
    log.CloseRunLog();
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
  run.Switches = ReadSwitches(host);
  if (run.Switches.Help) {
    WriteHelp(host);
    platform::EndProgram(host, kExitOk);
  }
  RefuseUnknownSwitch(host);
  if (run.Switches.CfgGiven) run.CfgName = CfgNameFromSwitch(run.Switches.CfgValue);
  run.Rescan = run.Switches.Rescan;
  run.Report = run.Switches.Report;
  RequireHomeDirectory(host, run);
  // A check and a report write nothing and take no lock; a run takes it
  // before anything that another run might change is read.
  if (run.Switches.Check) RunCheck(context);
  if (!run.Report) {
    RefuseRootRunInOthersHome(host, run.HomeDir.view());
    TakeRunLock(host, run_lock, run.HomeDir, run.CfgName);
  }
  EndRunWhenGiven(host, LoadSettings(context));
  StartRunLog(context);
  SpoolRecord record = ReadSpoolRecord(host, run.HomeDir, run.CfgName);
  FindMessageRange(host, settings, run, log, record);
  platform::SetChildTimeLimit(host, settings.ChildTime);

  platform::ConsoleWriteLine(host, "Use Talvorn -? for commandline parameters");
  platform::ConsoleWriteLine(host, "");
  // The exit procedure holds the run's host and log, and hands the chain on
  // to the procedure it replaces.
  platform::InstallExitProcedure(
      host, [&host, &log, previous = platform::CurrentExitProcedure(host)] {
        platform::InstallExitProcedure(host, previous);
        FinishRun(host, log);
      });
  if (run.Switches.DelLogs && !run.Report) DeleteLogs(context);
  LogRange(context);
  ReportExtractListProblems(context);

  run.HandledCount = 0;
  RunPhases(context, record);
  platform::EndProgram(host, run.Incomplete ? kExitIncomplete : kExitOk);
}
