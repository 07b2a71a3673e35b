// Where a run ends: a subsystem hands up the end it met, and the driver's
// phases end the process with it here, through the exit chain.
#pragma once

#include "common/run_end.h"
#include "platform/platform.h"

/// Ends the program with the exit code a subsystem handed up, if any. The
/// subsystems never end the process themselves.
inline void EndRunWhenGiven(platform::Host& host, const RunEndOrNone& end) {
  if (end) platform::EndProgram(host, end->exit_code);
}
