// The platform's error and fault state: the last failing call's DOS error,
// host errno and path, and the faults, crashes and torn calls a test armed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"
#include "platform/testing.h"

namespace platform::internal {

struct ErrorState {
  /// The call that failed last, with the path it named, if any.
  Failure last_failure;
  /// The path of the call under way (see PathCall); empty between calls
  /// and in calls that name none.
  std::string_view call_path;
  /// The name of the platform call under way (see NameCall).
  std::string_view call_name;

  struct Fault {
    testing::Operation operation;
    int countdown;
    DosError error;
    bool persistent;
  };
  std::vector<Fault> faults;
  int crash_countdown = 0;  // 0: no crash armed
  int torn_countdown = 0;   // 0: no torn call armed
  std::vector<testing::Operation> operations_seen;
  int fault_countdown = 0;  // 0: no fault at a call number armed
  DosError fault_at_error = kNoError;
  int calls_seen = 0;
  int listing_steps = 0;  // consultations of a fault armed for kList
};

}  // namespace platform::internal
