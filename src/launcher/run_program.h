// Running another program: the archiver and the command interpreter for
// DOFAQS.BAT go through RunProgram, which launches with the program
// swapped out of memory (ExecSwapped) and compares the launch result.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

/// The 16-bit result of a launch: 0x0000-0x00FF the child's exit code,
/// 0x01xx ended by Ctrl-C, 0x0101 no swap target, 0x0102 bad layout,
/// 0x02xx ended by another signal (0x0201 program missing, 0x0207 no
/// command interpreter), 0x03xx refused by the system, 0x04xx ended with
/// its process group after the time limit (the host's), 0x0501 chain ended
/// early, 0x0502 swap image not written, 0x0600 bad redirections, 0x06xx a
/// redirection file not opened.
using LaunchResult = std::uint16_t;

/// How a launch ended, told apart where the result alone cannot (a missing
/// program and a child ended by signal 1 are both 0x0201).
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
  kNotLaunched,    // any other failure to launch (swap target, redirection)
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
};

/// Runs `program` with the argument text `arguments` and tells how it went:
/// succeeded exactly when the launch result equals `expected`. Writes
/// nothing to the log or console, except when SIGTERM or SIGHUP reached the
/// program while the child ran: the child's process group has then been
/// ended, and the program ends (a level-1 log line, the exit chain, exit
/// code kExitSignalBase + the signal).
LaunchOutcome LaunchProgram(std::string_view program, std::string_view arguments,
                            std::int16_t expected);

/// The words for a launch result that is not `expected`, as
/// LaunchOutcome::reason gives them ("ended with code N", "ended by signal
/// S", "not a program the host can start (DOS error E)", ...).
std::string LaunchFailureReason(LaunchResult result, std::int16_t expected);

/// LaunchProgram's `succeeded`.
bool RunProgram(std::string_view program, std::string_view arguments,
                std::int16_t expected);

/// Runs the child with the main program swapped out (the program path at
/// most 81 characters).
LaunchResult ExecSwapped(std::string_view program, std::string_view arguments);

namespace launcher::testing {

/// Makes RunProgram hand each launch to `fake` instead of ExecSwapped, with
/// the program and argument text as ExecSwapped would get them; the fake's
/// result is compared with the expected one. An empty function undoes it.
using FakeLauncher =
    std::function<LaunchResult(const std::string& program, const std::string& arguments)>;
void SetFakeLauncher(FakeLauncher fake);

}  // namespace launcher::testing
