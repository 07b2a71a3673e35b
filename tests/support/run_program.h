// Runs one of the built programs for a whole-program test and collects its
// exit code and console output.
#pragma once

#include <string>
#include <vector>

struct ProgramRun {
  int exit_code = -1;
  std::string output;  // standard output, byte for byte
  std::string errors;  // standard error, byte for byte
};

/// The full path of a built program ("talvorn", "dextal", ...).
std::string BuiltProgram(const std::string& name);

/// Runs `program` with `arguments` in `directory`; `environment` entries
/// ("NAME=value") are added to the test's own environment; an entry "-NAME"
/// removes NAME from it.
ProgramRun RunBuiltProgram(const std::string& program,
                           const std::vector<std::string>& arguments,
                           const std::string& directory = "",
                           const std::vector<std::string>& environment = {});
