// The process as the platform keeps it: the command line and the program's
// own path, the exit chain, the child processes' time limit and the stop
// signal seen while one ran, the locks held, and what a test put in place
// of the clock and the console.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace platform::internal {

struct TestSettings {
  std::optional<DateTime> clock;
  std::string* console_sink = nullptr;
  std::string* error_sink = nullptr;
  /// Run in place of a child program, with its arguments as the program
  /// would get them; its result is the child's exit code.
  std::function<int(const std::vector<std::string>&)> child_stand_in;
};

/// The file of an ExclusiveLock the process holds.
struct HeldLockFile {
  std::uint64_t device;
  std::uint64_t inode;
};

/// The grace a process group that was asked to end gets before SIGKILL.
inline constexpr std::uint64_t kDefaultChildGraceMs = 10'000;

struct ProcessState {
  std::vector<std::string> parameters;
  std::string program_path;
  ExitProcedure exit_procedure = nullptr;
  /// The longest a child may run, in milliseconds; 0 for no limit.
  std::uint64_t child_time_limit_ms = 0;
  /// How long a child's group has between SIGTERM and SIGKILL.
  std::uint64_t child_grace_ms = kDefaultChildGraceMs;
  int stop_signal = 0;
  std::vector<HeldLockFile> held_locks;
  TestSettings settings;
};

}  // namespace platform::internal
