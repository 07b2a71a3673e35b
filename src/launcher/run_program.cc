// RunProgram: one launch of the archiver or of the command interpreter,
// its result compared with the exit code the caller expects.
#include "launcher/run_program.h"

#include <string>
#include <utility>

#include "common/short_string.h"

namespace {

// The longest program path the executor takes. A longer one is refused
// rather than cut: the cut path would name some other program.
constexpr std::size_t kProgramPathWidth = 81;
constexpr LaunchResult kProgramMissing = 0x0201;
// Refused by the system as a program of a bad format would be.
constexpr LaunchResult kArgumentsTooLong = 0x030B;

launcher::testing::FakeLauncher& InstalledFake() {
  static launcher::testing::FakeLauncher fake;
  return fake;
}

}  // namespace

// Neither text is cut to the 127 characters of a DOS command tail: the
// host has no such limit, and a cut command line would run a different
// command. An argument text longer than the executor's 255 characters is
// refused, not cut: cut, its paths would name other files.
LaunchOutcome LaunchProgram(std::string_view program, std::string_view arguments,
                            std::int16_t expected) {
  LaunchResult result = kProgramMissing;
  if (arguments.size() > Text::kCapacity) {
    result = kArgumentsTooLong;
  } else if (program.size() <= kProgramPathWidth) {
    Text argument_text = arguments;
    std::string path(program);
    if (InstalledFake()) {
      result = InstalledFake()(path, argument_text.str());
    } else {
      result = ExecSwapped(path, argument_text);
    }
  }
  LaunchOutcome outcome;
  outcome.result = result;
  // As a 16-bit value, so that 0..255 matches only a normal exit.
  outcome.succeeded = result == static_cast<LaunchResult>(expected);
  if (!outcome.succeeded) outcome.reason = LaunchFailureReason(result, expected);
  return outcome;
}

std::string LaunchFailureReason(LaunchResult result, std::int16_t expected) {
  int type = result >> 8;
  int code = result & 0xFF;
  switch (type) {
    case 0:
      return "ended with code " + std::to_string(code) + ", expected " +
             std::to_string(expected);
    case 1: return "ended by Ctrl-C";
    case 2: return "ended by signal " + std::to_string(code);
    case 3: return "could not be started (DOS error " + std::to_string(code) + ")";
    default: return "could not be launched (result " + std::to_string(result) + ")";
  }
}

bool RunProgram(std::string_view program, std::string_view arguments,
                std::int16_t expected) {
  return LaunchProgram(program, arguments, expected).succeeded;
}

namespace launcher::testing {

void SetFakeLauncher(FakeLauncher fake) { InstalledFake() = std::move(fake); }

}  // namespace launcher::testing
