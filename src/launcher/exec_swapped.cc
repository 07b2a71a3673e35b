// ExecSwapped: a launch from its program path and argument text to its
// result, with the program swapped out while the child runs.
#include <string>

#include "common/short_string.h"
#include "launcher/command_line.h"
#include "launcher/path_analysis.h"
#include "launcher/run_program.h"
#include "launcher/swap_executor.h"
#include "platform/host.h"

namespace {

LaunchResult SwapAndRun(platform::Host& host, const std::string& program,
                        const std::string& arguments, const RedirectionTargets& targets) {
  std::uint8_t methods = swap::kAllMethods;
  std::string swap_file;
  ShortString<81> directory;
  if (!ChooseSwapDirectory(host, &directory)) {
    methods &= static_cast<std::uint8_t>(~swap::kUseFile);
  } else if (host.machine().DosMajor() >= 3) {
    swap_file = directory.str();
  } else {
    swap_file = swap::VersionTwoSwapName(host, directory);
  }
  if (swap::PrepareSwap(host, methods, swap_file) < 0) return launch::kNoSwapTarget;
  // The host has no interrupt handlers of the program's to exchange: the
  // child process starts with the default signal dispositions, and the
  // program ignores Ctrl-C while it waits (RunHostChild).
  return swap::RunChild(host, program, arguments, targets);
}

}  // namespace

LaunchResult ExecSwapped(platform::Host& host, LauncherState& launcher,
                         std::string_view program_path, std::string_view argument_text) {
  // Whole: a host command line has no 255-character limit, and a cut
  // argument text would run another command.
  std::string program(program_path);
  std::string arguments(argument_text);
  RedirectionTargets targets;
  LaunchResult result = PrepareCommandLine(host, launcher, &program, &arguments, &targets);
  // A longer path cannot be stored whole; cut, it would name another file.
  if (result == 0 && program.size() > swap::kMaxProgramPath) result = launch::kProgramMissing;
  if (result == 0) {
    result = SwapAndRun(host, program, arguments, targets);
  }
  ReleaseRedirections(host, &targets);
  return result;
}
