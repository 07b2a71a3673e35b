// The command interpreter that runs batch files: COMSPEC split into the
// interpreter and its parameters, or COMMAND.COM in the current directory.
#pragma once

#include "launcher/launcher_state.h"
#include "platform/platform.h"

/// Sets the launcher's CommandInterpreter and InterpreterParameters,
/// unless an interpreter was found earlier in the run. Leaves the
/// interpreter empty when COMSPEC names no file and there is no
/// COMMAND.COM in the current directory; the next launch tries again.
void ResolveCommandInterpreter(platform::Host& host, LauncherState& launcher);
