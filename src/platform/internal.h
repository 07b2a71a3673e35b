// State shared by the platform's implementation files: the last error, the
// test settings of testing.h, the fault hook each operation consults, and
// what the simulated machine asks of the rest of the platform.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/testing.h"

namespace platform::internal {

/// Records `error` (and the errno behind it) as the last error; returns it.
DosError Fail(DosError error, int host_errno = 0);

/// Records the current errno, mapped, as the last error; returns it.
DosError FailFromErrno();

/// The injected fault for this call of `operation`, or kNoError.
DosError InjectedFault(testing::Operation operation);
void ClearFaults();

/// ResolveName for a path whose exact spelling was just found missing.
std::string ResolveMissingName(std::string_view path);

struct TestSettings {
  std::optional<DateTime> clock;
  std::string* console_sink = nullptr;
};
TestSettings& Settings();

void ResetCommandLine();

/// The host process's environment ("NAME=value"), which the default
/// machine's environment block is built from.
std::vector<std::string> HostEnvironment();

/// Drops the installed machine; the next use builds a default one.
void ResetMachine();

/// The host descriptor behind the program's DOS handle: -1 when closed.
int HostDescriptor(int dos_handle);

/// Forgets every name looked up so far: a child may have changed the
/// directories.
void ForgetNameCache();

}  // namespace platform::internal
