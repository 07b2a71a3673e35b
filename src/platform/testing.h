// Settings that tests put into the platform layer: a fixed clock, a made-up
// environment and command line, a captured console, the simulated machine
// (its heap, environment and drivers), and injected faults ("fail the Nth
// rename with error 5, once or from then on"). Programs never call these.
// Each acts on the Host it is handed, the one whose platform the test
// then uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/dos_machine.h"
#include "platform/platform.h"

namespace platform::testing {

/// Makes Now() return `time` until ResetAll.
void SetClock(Host& host, const DateTime& time);

/// Installs a fresh machine built from `config` in place of the current
/// one; references to the old machine and its heap blocks are void.
void InstallMachine(Host& host, const MachineConfig& config);

/// Installs a machine whose environment block holds `entries`, the rest of
/// the current machine's configuration kept.
void SetEnvironment(Host& host, std::vector<std::string> entries);

/// Replaces the command-line parameters and the program's own path.
void SetCommandLine(Host& host, std::vector<std::string> parameters,
                    std::string program_path = "");

/// Collects console output in `sink` instead of writing it (nullptr: write).
void CaptureConsole(Host& host, std::string* sink);

/// Collects the lines of ErrorWriteLine in `sink` instead (nullptr: write).
void CaptureErrors(Host& host, std::string* sink);

/// Installs a machine whose heap holds `bytes` in all, the rest of the
/// current configuration (its environment too) kept.
void SetHeapLimit(Host& host, std::size_t bytes);

/// The operations a fault can be injected into. kWrite covers SyncFile and
/// SyncDirectory too (a sync fails as a write to the disk does); kRename
/// covers ReplaceFile; kList is ListDirectory.
enum class Operation {
  kOpen, kCreate, kRead, kWrite, kClose, kDelete, kRename,
  kMakeDirectory, kSetFileTime, kTruncate, kSync,
  // A directory listing. ListDirectory is a faultable call like the others;
  // FindSearch's First and Next consult only what InjectFault arms, and
  // are not counted by InjectFaultAt, InjectCrash and FaultableCalls, so
  // the fault and crash loops keep their steps.
  kList,
};

/// Makes the `nth` call (1 = the next one) of `operation` fail with `error`;
/// with `persistent` every later call fails too.
void InjectFault(Host& host, Operation operation, int nth, DosError error,
                 bool persistent = false);

/// Makes the `nth` platform call that a fault can be injected into (1 = the
/// next one, counting every operation of the list above) fail with `error`,
/// once: the step of a fault loop.
void InjectFaultAt(Host& host, int nth, DosError error);

/// The exit code of a process that InjectCrash ended.
inline constexpr int kCrashExitCode = 137;

/// Ends the process at once (as kill -9 would: no exit chain, nothing
/// flushed) at the `nth` platform call that a fault can be injected into,
/// counting every operation of the list above. Run it in a child process.
void InjectCrash(Host& host, int nth);

/// How many such calls the process has made so far, so that a crash loop
/// knows how far to count.
int FaultableCalls(Host& host);

/// How many steps of directory listings the process has made so far, as
/// InjectFault counts them for kList (a ListDirectory, and each First and
/// Next of a search with a wildcard), so that a loop can fail each in turn.
int ListingSteps(Host& host);

/// Makes the `nth` platform call that a fault can be injected into (1 = the
/// next one) happen in part and then fail, once, when it is one that can be
/// torn: a write puts down half its bytes and fails (EIO), a rename is done
/// and reported as failed, a read gives half the bytes asked for and then
/// fails. Any other call at that number runs as it would.
void InjectTornAt(Host& host, int nth);

/// Whether a call of `operation` is one a torn loop tears (kWrite,
/// kRename): the calls that change what is on disk. (A torn read is for
/// tests of readers; the platform takes a short read of a plain file of
/// known size for its end, as the host gives such a file whole.)
bool IsTearable(Operation operation);

/// The numbers, counted as InjectTornAt counts them from the call after
/// FaultableCalls() was `first`, of the calls since then that can be torn:
/// the steps of a torn loop.
std::vector<int> TearableCallsSince(Host& host, int first);

/// Sets the longest a child may run (0: no limit) and the grace its process
/// group gets between SIGTERM and SIGKILL, both in milliseconds, so that a
/// test of a hung or stubborn child need not wait whole seconds.
void SetChildTimingMs(Host& host, std::uint64_t limit_ms, std::uint64_t grace_ms);

/// Makes every child program run as `stand_in` in this process (nullptr:
/// the real program again): it gets the arguments of the command tail,
/// split and expanded as the real program would get them, without the
/// program's own path, and returns the exit code. Everything up to the
/// start of the child happens as for a real one, so a fault loop can run
/// a night without an exec per launch and still make the same calls.
void SetChildStandIn(Host& host,
                     std::function<int(const std::vector<std::string>& arguments)> stand_in);

/// One call a fault can be injected into, as the process made it: its
/// operation and the path it named (empty for a read or a write).
struct CallSeen {
  Operation operation;
  std::string path;
};

/// The calls since FaultableCalls() was `first`, in order: element n - 1 is
/// the call that InjectFaultAt(n) armed at that point fails.
std::vector<CallSeen> CallsSince(Host& host, int first);

/// How many times so far a listing consulted the kList faults (each
/// ListDirectory, and each First and Next of a FindSearch).
int ListingChecks(Host& host);

/// The pattern or directory of each such check since ListingChecks() was
/// `first`: element n - 1 is the one InjectFault(kList, n) armed at that
/// point fails.
std::vector<std::string> ListingsSince(Host& host, int first);

/// Undoes every setting of this header, closes every file left open
/// (handles 0 to 4 back on the standard devices), forgets what the
/// platform knew of directories' names; the next use of the machine
/// builds a fresh default one.
void ResetAll(Host& host);

}  // namespace platform::testing
