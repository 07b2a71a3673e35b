// RunProgram: one launch and the comparison of its result with the one the
// caller expects.
#include "launcher/run_program.h"

#include <utility>

#include "launcher/swap_layout.h"

namespace {

constexpr LaunchResult kProgramMissing = 0x0201;
constexpr std::size_t kTextWidth = 255;

launcher::testing::FakeLauncher& Fake() {
  static launcher::testing::FakeLauncher fake;
  return fake;
}

}  // namespace

// Neither text is cut at DOS's 127 characters: on this host a command line
// can be longer, and a cut one would run another command than the one
// configured. A program path too long to be held whole is refused rather
// than cut into the name of some other file.
bool RunProgram(std::string_view program, std::string_view arguments,
                std::int16_t expected) {
  LaunchResult result;
  if (program.size() > swap::kMaxProgramPath) {
    result = kProgramMissing;
  } else {
    std::string text(arguments.substr(0, kTextWidth));
    result = Fake() ? Fake()(std::string(program), text) : ExecSwapped(program, text);
  }
  return result == static_cast<LaunchResult>(expected);
}

namespace launcher::testing {
void SetFakeLauncher(FakeLauncher fake) { Fake() = std::move(fake); }
}  // namespace launcher::testing
