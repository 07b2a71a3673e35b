// The launcher's state for the whole run: the command interpreter that runs
// batch files, resolved at the first launch and kept once found, and the
// stand-in a test puts in place of the real launch.
#pragma once

#include <functional>
#include <string>

#include "launcher/launch_result.h"

/// A launch as ProgramLauncher hands it over: the program and the argument text
/// as ExecSwapped would get them.
using LaunchFunction =
    std::function<LaunchResult(const std::string& program, const std::string& arguments)>;

/// A fresh one resolves the interpreter at its first launch.
struct LauncherState {
  /// The program that runs batch files: empty until resolved, and empty
  /// when none was found. Held whole, as COMSPEC gives it.
  std::string CommandInterpreter;
  /// The parameters written in COMSPEC after the interpreter's name: empty
  /// or ending with one blank.
  std::string InterpreterParameters;
  /// Set by tests only: ProgramLauncher hands each launch to it instead of
  /// ExecSwapped, and compares its result with the expected one.
  LaunchFunction FakeLaunch;
};

