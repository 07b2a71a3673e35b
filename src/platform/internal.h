// State shared by the platform's implementation files: the last error, the
// test settings of testing.h, and the fault hook each operation consults.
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
  std::optional<std::vector<std::string>> environment;
  std::string* console_sink = nullptr;
};
TestSettings& Settings();

/// The heap limit that applies now (testing may lower it).
std::size_t HeapLimit();
void SetHeapLimit(std::size_t bytes);
void ResetHeapLimit();
void ResetCommandLine();

}  // namespace platform::internal
