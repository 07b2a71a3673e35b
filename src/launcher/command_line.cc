// The preparation every launch goes through before anything is swapped.
#include "launcher/command_line.h"

#include <string>

#include "launcher/command_interpreter.h"
#include "launcher/program_kind.h"
#include "platform/platform.h"

namespace {

constexpr LaunchResult kReady = 0;

}  // namespace

LaunchResult PrepareCommandLine(platform::Host& host, LauncherState& launcher, std::string* program,
                                std::string* arguments, RedirectionTargets* targets) {
  ResolveCommandInterpreter(host, launcher);
  std::int16_t kind = FileKind(host, *program);
  if (kind == -1) return launch::kProgramMissing;
  if (kind == 2) {
    if (launcher.CommandInterpreter.empty()) return launch::kNoInterpreter;
    // The program finds the batch file case-blind (COMPRESS is read in
    // upper case); the interpreter opens it by the host's spelling only.
    *arguments = launcher.InterpreterParameters + "/c " + platform::ResolveName(host, *program) +
                 " " + *arguments;
    *program = launcher.CommandInterpreter;
  }
  std::size_t first = arguments->find_first_of("<>");
  if (first != std::string_view::npos && !ParseRedirections(host, arguments, first + 1, targets)) {
    return launch::kBadRedirections;
  }
  return kReady;
}
