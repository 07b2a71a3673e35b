// COMSPEC into interpreter and parameters, with the COMMAND.COM fallback.
#include "launcher/command_interpreter.h"

#include <string>
#include <string_view>

#include "common/text.h"
#include "launcher/delimiters.h"
#include "launcher/environment.h"
#include "launcher/launcher_state.h"
#include "launcher/program_kind.h"

namespace {

// The parameters keep at most this much of what follows the name.
constexpr std::size_t kParameterWidth = 128;

// Splits `value` at its first delimiter into the launcher state.
void SplitComspec(std::string_view value) {
  value = SkipBlanksAndTabs(value);
  std::size_t k = 0;
  while (k < value.size() && !launcher::IsDelimiter(value[k])) ++k;
  std::string_view rest = SkipBlanksAndTabs(value.substr(k).substr(0, kParameterWidth));
  Launcher.CommandInterpreter = value.substr(0, k);
  Launcher.InterpreterParameters = rest;
  if (!rest.empty()) Launcher.InterpreterParameters += ' ';
}

}  // namespace

void ResolveCommandInterpreter() {
  if (!Launcher.CommandInterpreter.empty()) return;
  Launcher.InterpreterParameters = "";
  std::string comspec = GetEnvValue("COMSPEC");
  if (!comspec.empty()) {
    SplitComspec(comspec);
    if (FileKind(Launcher.CommandInterpreter) > 0) return;
  }
  Launcher.CommandInterpreter = "COMMAND.COM";
  Launcher.InterpreterParameters = "";
  if (FileKind(Launcher.CommandInterpreter) == -1) Launcher.CommandInterpreter = "";
}
