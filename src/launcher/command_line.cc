// The preparation every launch goes through before anything is swapped.
#include "launcher/command_line.h"

#include <string>

#include "launcher/command_interpreter.h"
#include "launcher/launcher_state.h"
#include "launcher/program_kind.h"

namespace {

constexpr LaunchResult kReady = 0;
constexpr LaunchResult kProgramMissing = 0x0201;
constexpr LaunchResult kNoInterpreter = 0x0207;
constexpr LaunchResult kBadRedirection = 0x0600;

}  // namespace

LaunchResult PrepareCommandLine(Text* program, Text* arguments, RedirectionTargets* targets) {
  ResolveCommandInterpreter();
  std::int16_t kind = FileKind(*program);
  if (kind == -1) return kProgramMissing;
  if (kind == 2) {
    if (Launcher.CommandInterpreter.empty()) return kNoInterpreter;
    *arguments = Launcher.InterpreterParameters + "/c " + *program + " " + *arguments;
    *program = Launcher.CommandInterpreter;
  }
  std::size_t first = arguments->view().find_first_of("<>");
  if (first != std::string_view::npos && !ParseRedirections(arguments, first + 1, targets)) {
    return kBadRedirection;
  }
  return kReady;
}
