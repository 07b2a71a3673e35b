// A run that cannot go on. The subsystem that finds the cause logs it and
// hands the exit code up; only the driver ends the process with it, so that
// every end passes the same exit chain ("Ready..." and the log's last lines).
#pragma once

#include <optional>

/// The exit code the run ends with (exit_codes.h).
struct RunEnd {
  int exit_code = 0;
  friend bool operator==(const RunEnd&, const RunEnd&) = default;
};

/// Empty while the run goes on.
using RunEndOrNone = std::optional<RunEnd>;
