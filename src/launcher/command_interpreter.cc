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
void SplitComspec(std::string_view value, LauncherState& launcher) {
  value = SkipBlanksAndTabs(value);
  std::size_t k = 0;
  while (k < value.size() && !launcher::IsDelimiter(value[k])) ++k;
  std::string_view rest = SkipBlanksAndTabs(value.substr(k).substr(0, kParameterWidth));
  launcher.CommandInterpreter = value.substr(0, k);
  launcher.InterpreterParameters = rest;
  if (!rest.empty()) launcher.InterpreterParameters += ' ';
}

}  // namespace

void ResolveCommandInterpreter(platform::Host& host, LauncherState& launcher) {
  if (!launcher.CommandInterpreter.empty()) return;
  launcher.InterpreterParameters = "";
  std::string comspec = GetEnvValue(host, "COMSPEC");
  if (!comspec.empty()) {
    SplitComspec(comspec, launcher);
    if (FileKind(host, launcher.CommandInterpreter) > 0) return;
  }
  launcher.CommandInterpreter = "COMMAND.COM";
  launcher.InterpreterParameters = "";
  if (FileKind(host, launcher.CommandInterpreter) == -1) launcher.CommandInterpreter = "";
}
