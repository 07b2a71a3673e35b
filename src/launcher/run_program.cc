// ProgramLauncher: one launch of the archiver or of the command interpreter,
// its result compared with the exit code the caller expects, and its end
// told in words.
#include "launcher/run_program.h"

#include <string>

#include "common/exit_codes.h"
#include "launcher/program_kind.h"
#include "launcher/swap_layout.h"
#include "platform/platform.h"
#include "runlog/run_log.h"

namespace {

// The longest program path the executor takes. A longer one is refused
// rather than cut: the cut path would name some other program.
constexpr std::size_t kProgramPathWidth = swap::kMaxProgramPath;

constexpr int kDosFileNotFound = 2;
constexpr int kDosAccessDenied = 5;
constexpr int kDosBadFormat = 11;

// A launch the host refused, by its DOS error.
LaunchEnd RefusedEnd(int dos_error) {
  switch (dos_error) {
    case kDosFileNotFound: return LaunchEnd::kNotFound;
    case kDosAccessDenied: return LaunchEnd::kNotExecutable;
    case kDosBadFormat: return LaunchEnd::kNotAProgram;
    default: return LaunchEnd::kNotLaunched;
  }
}

void SortResult(LaunchOutcome* outcome) {
  const LaunchResult result = outcome->result;
  const int code = result & 0xFF;
  if (outcome->succeeded) {
    outcome->end = LaunchEnd::kSucceeded;
    outcome->exit_code = code;
    return;
  }
  switch (result) {
    case launch::kProgramMissing: outcome->end = LaunchEnd::kNotFound; return;
    case launch::kNoInterpreter: outcome->end = LaunchEnd::kNoInterpreter; return;
    case launch::kNoSwapTarget: outcome->end = LaunchEnd::kNotLaunched; return;
    default: break;
  }
  switch (result >> 8) {
    case launch::kExited:
      outcome->end = LaunchEnd::kExitCode;
      outcome->exit_code = code;
      return;
    case launch::kCtrlC: outcome->end = LaunchEnd::kInterrupted; return;
    case launch::kSignal:
      outcome->end = LaunchEnd::kSignalled;
      outcome->signal = code;
      return;
    case launch::kRefused:
      outcome->dos_error = code;
      outcome->end = RefusedEnd(code);
      // The file is there (it was looked for first): what was not found is
      // something it needs to start, such as the interpreter its "#!" names.
      if (outcome->end == LaunchEnd::kNotFound) outcome->end = LaunchEnd::kNotAProgram;
      return;
    case launch::kTimeLimit: outcome->end = LaunchEnd::kTimedOut; return;
    default: outcome->end = LaunchEnd::kNotLaunched; return;
  }
}

std::string Reason(const LaunchOutcome& outcome, bool searched) {
  switch (outcome.end) {
    case LaunchEnd::kSucceeded: return "";
    case LaunchEnd::kExitCode: return "ended with code " + std::to_string(outcome.exit_code);
    case LaunchEnd::kNotFound:
      return searched ? "not found along PATH" : "not found";
    case LaunchEnd::kNotExecutable: return "not executable";
    case LaunchEnd::kNotAProgram:
      return "not a program the host can start (DOS error " +
             std::to_string(outcome.dos_error) + ")";
    case LaunchEnd::kNoInterpreter: return "a batch file, and no command interpreter to run it";
    case LaunchEnd::kSignalled: return "ended by signal " + std::to_string(outcome.signal);
    case LaunchEnd::kInterrupted: return "ended by Ctrl-C";
    case LaunchEnd::kTimedOut: return "stopped after the time limit";
    case LaunchEnd::kNotLaunched: break;
  }
  return LaunchFailureReason(outcome.result, static_cast<std::int16_t>(outcome.expected));
}

// SIGTERM or SIGHUP came while the child ran: its group is gone, and the
// run ends, through the exit chain, so the log gets its closing lines.
RunEndOrNone EndWhenStopped(platform::Host& host, RunLog& log, const std::string& program) {
  int signal = platform::StopSignal(host);
  if (signal == 0) return std::nullopt;
  log.LogLine(1, "Stopped by signal " + std::to_string(signal) + " while " + program +
                     " ran; its process group was ended.");
  return RunEnd{kExitSignalBase + signal};
}

}  // namespace

// Neither text is cut: the host has no 127- or 255-character limit, and a
// cut command line would run a different command.
LaunchOutcome ProgramLauncher::Launch(std::string_view program, std::string_view arguments,
                                      std::int16_t expected) {
  platform::Host& host = host_;
  LauncherState& launcher = state_;
  LaunchOutcome outcome;
  outcome.expected = expected;
  outcome.program = std::string(program);
  std::string path(program);
  if (program.size() > kProgramPathWidth) {
    outcome.result = launch::kProgramMissing;
    outcome.end = LaunchEnd::kNotLaunched;
    outcome.reason = "its path is longer than the " + std::to_string(kProgramPathWidth) +
                     " characters a launch can hold";
    return outcome;
  }
  if (launcher.FakeLaunch) {
    outcome.result = launcher.FakeLaunch(path, std::string(arguments));
  } else if (FileKind(host, path) == -1) {
    // Looked for first, so that the program is named as it was given.
    outcome.result = launch::kProgramMissing;
  } else {
    outcome.program = platform::ResolveName(host, path);
    outcome.result = ExecSwapped(host, launcher, path, arguments);
    outcome.run_end = EndWhenStopped(host, log_, outcome.program);
  }
  // As a 16-bit value, so that 0..255 matches only a normal exit.
  outcome.succeeded = outcome.result == static_cast<LaunchResult>(expected);
  SortResult(&outcome);
  // A word without a directory was looked for along PATH; what that search
  // found always has one, so an empty program is a word it did not find.
  bool searched = program.empty() ||
                  outcome.program.find(platform::kPathSeparator) == std::string::npos;
  outcome.reason = Reason(outcome, searched);
  return outcome;
}

std::string LaunchFailureReason(LaunchResult result, std::int16_t expected) {
  int code = result & 0xFF;
  switch (result) {
    case launch::kProgramMissing: return "not found";
    case launch::kNoInterpreter: return "a batch file, and no command interpreter to run it";
    case launch::kNoSwapTarget:
      return "could not be launched: no swap target (no EMS, no XMS, no usable swap directory)";
    case launch::kBadRedirections:
      return "could not be launched: a redirection in its argument text names no file, or "
             "gives standard input, output or error twice";
    default: break;
  }
  if ((result >> 8) == (launch::kRedirectionRefused >> 8)) {
    return "could not be launched: a file its argument text redirects to or from cannot be "
           "opened (DOS error " + std::to_string(code) + ")";
  }
  switch (result >> 8) {
    case launch::kExited:
      return "ended with code " + std::to_string(code) + " where " + std::to_string(expected) +
             " was expected";
    case launch::kCtrlC: return "ended by Ctrl-C";
    case launch::kSignal: return "ended by signal " + std::to_string(code);
    case launch::kRefused: return "could not be started (DOS error " + std::to_string(code) + ")";
    case launch::kTimeLimit: return "stopped after the time limit";
    default: return "could not be launched (result " + std::to_string(result) + ")";
  }
}
