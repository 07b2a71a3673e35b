// A launch's command line: the kind of program, the command interpreter
// for a batch file, and the redirections taken off the argument text.
#pragma once

#include <string>

#include "launcher/launch_result.h"
#include "launcher/launcher_state.h"
#include "launcher/redirections.h"
#include "platform/platform.h"

/// Steps 1-4 of preparing a launch, with the command interpreter that
/// `launcher` holds or now resolves, on the program and argument text in
/// place: 0 when ready, else launch::kProgramMissing, launch::kNoInterpreter
/// (a batch file and no command interpreter) or launch::kBadRedirections. A batch file
/// becomes the interpreter, with InterpreterParameters + "/c " + the batch
/// file + " " + the arguments as its argument text. Targets that were set
/// stay set on every result, for the caller to release. Neither text is cut:
/// the batch file is named as the host spells it, since the interpreter
/// opens it by that name.
LaunchResult PrepareCommandLine(platform::Host& host, LauncherState& launcher, std::string* program,
                                std::string* arguments, RedirectionTargets* targets);
