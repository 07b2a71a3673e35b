// Fault loops in SQLite's manner: one operation run again and again, with a
// fault at its platform call 1, 2, 3 ... in turn, each run followed by the
// test's own check of what it left. The kinds of fault are a failure with a
// chosen DOS error, a torn call (half a write on disk, then an error), an
// EIO at one step of a directory listing, and a crash (the process ended
// as kill -9 ends it, so the operation runs in a child process).
//
// A loop needs the calls of one clean run, which it counts itself, and a
// step that sets up, runs the operation with the fault armed and checks
// what it left:
//
//   class MyLoopTest : public MyFixture,
//                      public ::testing::WithParamInterface<fault_loop::Slice> {};
//
//   TEST_P(MyLoopTest, ACrashAtEveryCall) {
//     auto run = [&](const fault_loop::Fault& fault) {
//       Fresh();
//       return fault_loop::RunCountedInChild(host, fault, [&] { Operation(); return ""; });
//     };
//     fault_loop::ForEachStep(GetParam(), fault_loop::Kind::kCrash, run({}).counts,
//                             [&](const fault_loop::Fault& fault) {
//       fault_loop::ChildEnd end = run(fault);
//       Check(end);
//       return fault_loop::Fired(fault, end);
//     });
//   }
//   INSTANTIATE_TEST_SUITE_P(Calls, MyLoopTest, fault_loop::Slices(4), fault_loop::SliceName);
//
// A loop that needs no crash runs the operation in its own process, with
// CallCounter and Arm (tests/config/save_settings_crash_test.cc). Before
// its loops, a test may call SkipDiskFlush.
//
// Slices split the steps into CTest cases of their own, so that they run in
// parallel; every step is tried in exactly one of them, and the last goes
// on past the clean run's count for as long as the fault still fires. A
// loop stops at its first fatal failure.
#pragma once

#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/platform.h"
#include "platform/testing.h"

namespace fault_loop {

enum class Kind {
  kNone,
  kFailure,  // the call fails with `error` (InjectFaultAt, or InjectFault with an operation)
  kTorn,     // the call happens in part and then fails (InjectTornAt)
  kListing,  // a step of a directory listing fails with `error`
  kCrash,    // the process ends at the call (InjectCrash)
};

struct Fault {
  Kind kind = Kind::kNone;
  int at = 0;  // 1 = the operation's first call of the kind's counting
  platform::DosError error = platform::kWriteFault;
  /// For kFailure: only calls of this operation count, and with `persistent`
  /// every later one fails too.
  std::optional<platform::testing::Operation> operation;
  bool persistent = false;

  std::string Name() const;  // "crash at call 7", for SCOPED_TRACE
};

/// Arms `fault` on `host`; the operation's calls are counted from here.
void Arm(platform::Host& host, const Fault& fault);

/// What one run did, as the loops count it.
struct Counts {
  int calls = 0;          // faultable calls
  int listing_steps = 0;  // steps of directory listings
  std::vector<int> tearable;  // the numbers of its calls that a torn loop tears

  /// One line, for a child to hand back; Parse reads it (and anything the
  /// test wrote after it stays in `rest`).
  std::string Text() const;
  static Counts Parse(const std::string& text, std::string* rest = nullptr);
};

/// Counts the host's calls from its construction on.
class CallCounter {
 public:
  explicit CallCounter(platform::Host& host);
  fault_loop::Counts Counts() const;

 private:
  platform::Host& host_;
  int calls_, listing_steps_;
};

/// How a child of RunInChild ended.
struct ChildEnd {
  bool exited = false;  // false: ended by a signal
  int code = -1;        // the exit code, or the signal
  /// What the body returned; empty when the process ended before that (an
  /// injected crash, or the program's own end).
  std::string report;
  bool reported = false;
  Counts counts;       // the Counts that open the report, when there is one
  std::string rest;    // what the report holds after them

  bool Crashed() const { return exited && code == platform::testing::kCrashExitCode; }
};

/// Runs `body` in a forked child (which sees this test's files and host,
/// its standard error put to /dev/null) and waits for it. The child ends
/// with code 0 once the body returned; the body may end it earlier itself.
ChildEnd RunInChild(const std::function<std::string()>& body);

/// RunInChild of `operation` with `fault` armed on `host` (Kind::kNone:
/// none), the calls counted from the arming on: the report is their Counts,
/// then what `operation` returned (in ChildEnd::rest).
ChildEnd RunCountedInChild(platform::Host& host, const Fault& fault,
                           const std::function<std::string()>& operation);

/// Whether `fault` fired in a run that ended as `end` tells: a crash ended
/// it, or the run reached the faulted call, or it ended before it reported.
bool Fired(const Fault& fault, const ChildEnd& end);
/// The same for a run in this process that made `counts`.
bool Fired(const Fault& fault, const Counts& counts);

/// The syncs of `host` return at once (they still count, and can fail, as
/// calls): a crashed process loses nothing the kernel holds, so the disk
/// flush adds nothing to what a loop checks, and costs most of its time.
/// ResetAll puts the real syncs back.
void SkipDiskFlush(platform::Host& host);

/// One CTest case's share of a loop's steps: part `index` of `count`.
struct Slice {
  int index = 0;
  int count = 1;
};
void PrintTo(const Slice& slice, std::ostream* out);

/// The slices 0 .. count-1, for INSTANTIATE_TEST_SUITE_P; SliceName names
/// them "Part1of4" ...
::testing::internal::ParamGenerator<Slice> Slices(int count);
std::string SliceName(const ::testing::TestParamInfo<Slice>& info);
std::string SliceName(const Slice& slice);

/// The steps of `kind` that a clean run's `counts` give: its calls, its
/// listing steps, or its tearable calls.
std::vector<int> StepsOf(Kind kind, const Counts& counts);

/// Calls `step` with a fault of `kind` (and `error`) at each step of this
/// slice, under a SCOPED_TRACE naming it; `step` returns whether its fault
/// fired. The last slice goes on past the clean run's steps while it does
/// (for torn calls, whose numbers are a list, it does not). Stops at the
/// first fatal failure.
void ForEachStep(const Slice& slice, Kind kind, const Counts& clean,
                 const std::function<bool(const Fault&)>& step,
                 platform::DosError error = platform::kWriteFault);

/// The same for faults made from `base`, its `at` set to each step.
void ForEachStep(const Slice& slice, const Fault& base, const Counts& clean,
                 const std::function<bool(const Fault&)>& step);

}  // namespace fault_loop
