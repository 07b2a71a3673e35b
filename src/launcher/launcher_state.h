// The launcher's state for the whole run: the command interpreter that runs
// batch files, resolved at the first launch and kept once found.
#pragma once

#include <string>

struct LauncherState {
  /// The program that runs batch files: empty until resolved, and empty
  /// when none was found. Held whole, as COMSPEC gives it.
  std::string CommandInterpreter;
  /// The parameters written in COMSPEC after the interpreter's name: empty
  /// or ending with one blank.
  std::string InterpreterParameters;
};

extern LauncherState Launcher;

/// Empties CommandInterpreter, so that the next launch resolves it afresh.
void ResetLauncher();
