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
  /// Whether faultable calls are counted and checked against what a test
  /// armed. The process's own Host (built from main's command line) starts
  /// without, so that a real night neither counts nor checks; arming
  /// anything of testing.h turns it on. A test's Host counts from the
  /// start: its loops count a clean pass before they arm a step.
  bool test_hooks = true;
  std::vector<Fault> faults;
  int crash_countdown = 0;  // 0: no crash armed
  int torn_countdown = 0;   // 0: no torn call armed
  bool torn_armed = false;  // entries of the table of host calls are torn ones
  std::vector<testing::Operation> operations_seen;
  std::vector<std::string> paths_seen;     // beside operations_seen
  std::vector<std::string> listings_seen;  // every check of a kList fault
  int fault_countdown = 0;  // 0: no fault at a call number armed
  DosError fault_at_error = kNoError;
  int calls_seen = 0;
  int listing_steps = 0;  // consultations of a fault armed for kList
};

}  // namespace platform::internal
