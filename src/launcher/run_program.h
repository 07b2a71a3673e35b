// Running another program: the archiver and the command interpreter for
// DOFAQS.BAT go through a ProgramLauncher, which launches with the program
// swapped out of memory (ExecSwapped) and compares the launch result.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/run_end.h"
#include "launcher/launch_result.h"
#include "launcher/launcher_state.h"
#include "platform/platform.h"
#include "runlog/run_log.h"

/// How a launch ended, sorted from its result (launch_result.h) and, for a
/// refused start, from the DOS error the host gave.
enum class LaunchEnd {
  kSucceeded,      // ended with the expected exit code
  kExitCode,       // ended with `exit_code`, which is not `expected`
  kNotFound,       // no such program file
  kNotExecutable,  // the host refused to start it: no execute permission
  kNotAProgram,    // not a program the host can start (a script without "#!")
  kNoInterpreter,  // a batch file, and no command interpreter for it
  kSignalled,      // ended by signal `signal`
  kInterrupted,    // ended by Ctrl-C
  kTimedOut,       // stopped after the time limit, with its process group
  kNotLaunched,    // any other failure to launch (swap target, redirection, path)
};

/// What became of one launch, for the caller's log line.
struct LaunchOutcome {
  LaunchResult result = 0;
  bool succeeded = false;  // the result equals the expected exit code
  LaunchEnd end = LaunchEnd::kNotLaunched;
  /// The program as the host found it (its spelling on disk); for one that
  /// was not found, the text as it was given (empty when the search along
  /// PATH found nothing).
  std::string program;
  int exit_code = -1;      // kSucceeded, kExitCode: the child's exit code
  int expected = 0;        // the exit code that counts as success
  int signal = 0;          // kSignalled: the signal that ended it
  int dos_error = 0;       // the DOS error of a launch the host refused
  /// Empty when it succeeded; otherwise in words, to follow the program's
  /// name: "not found along PATH", "not found", "not executable", "not a
  /// program the host can start (DOS error 11)", "ended with code N",
  /// "ended by signal S", "ended by Ctrl-C", "stopped after the time
  /// limit", ... For kExitCode the caller adds what was expected, as it
  /// names it ("where OKVALUE is M").
  std::string reason;
  /// SIGTERM or SIGHUP reached the program while the child ran: the run
  /// ends (exit code kExitSignalBase + the signal), and the caller does
  /// nothing more than hand this up.
  RunEndOrNone run_end;
};

/// Starts the run's children: built once with the host, the launcher's
/// state and the run log, which every launch shares; a launch takes only
/// the program, its argument text and the result that counts as success.
class ProgramLauncher {
 public:
  ProgramLauncher(platform::Host& host, LauncherState& state, RunLog& log)
      : host_(host), state_(state), log_(log) {}

  /// Runs `program` with the argument text `arguments` and tells how it
  /// went: succeeded exactly when the launch result equals `expected`. A
  /// batch file runs through the command interpreter that the launcher's
  /// state holds or resolves; a launch goes to its FakeLaunch when that is
  /// set. Writes nothing to the log or the console, except when SIGTERM or
  /// SIGHUP reached the program while the child ran: the child's process
  /// group has then been ended, a level-1 line says so, and `run_end` gives
  /// the end of the run.
  LaunchOutcome Launch(std::string_view program, std::string_view arguments,
                       std::int16_t expected);

  /// Launch's `succeeded`. A stop by a signal is no success; a caller that
  /// has to end the run on it uses Launch.
  bool Run(std::string_view program, std::string_view arguments, std::int16_t expected) {
    return Launch(program, arguments, expected).succeeded;
  }

 private:
  platform::Host& host_;
  LauncherState& state_;
  RunLog& log_;
};

/// The words for a launch result that is not `expected`, as
/// LaunchOutcome::reason gives them ("ended with code N", "ended by signal
/// S", "not a program the host can start (DOS error E)", ...).
std::string LaunchFailureReason(LaunchResult result, std::int16_t expected);

/// Runs the child with the main program swapped out (the program path at
/// most 81 characters), a batch file through `launcher`'s interpreter.
LaunchResult ExecSwapped(platform::Host& host, LauncherState& launcher, std::string_view program,
                         std::string_view arguments);
