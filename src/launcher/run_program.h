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
/// command interpreter), 0x03xx refused by the system, 0x0501 chain ended
/// early, 0x0502 swap image not written, 0x0600 bad redirections, 0x06xx a
/// redirection file not opened.
using LaunchResult = std::uint16_t;

/// What became of one launch, for the caller's log line.
struct LaunchOutcome {
  LaunchResult result = 0;
  bool succeeded = false;  // the result equals the expected exit code
  std::string reason;      // empty when it succeeded; otherwise in words
};

/// Runs `program` with the argument text `arguments` and tells how it went:
/// succeeded exactly when the launch result equals `expected`. Writes
/// nothing to the log or console.
LaunchOutcome LaunchProgram(std::string_view program, std::string_view arguments,
                            std::int16_t expected);

/// The words for a launch result that is not `expected`: "ended with code
/// N, expected M", "ended by signal S", "could not be started (DOS error
/// E)", ...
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
