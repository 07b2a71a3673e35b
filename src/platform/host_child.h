// The child process on the host: what the simulated machine's load-and-
// execute service starts. A DOS program gets one command tail and expands
// its own wildcards; a POSIX program expects the shell to have split its
// arguments and expanded them, so the tail is turned into arguments here,
// as a POSIX shell would have passed them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/platform.h"

namespace platform {

class Host;

struct HostChildRequest {
  /// The program file; looked up case-blind (a configuration may hold
  /// /usr/bin/ZIP for /usr/bin/zip).
  std::string program;
  /// The DOS command tail, without its count byte and carriage return.
  std::string command_tail;
  /// The child's whole environment ("NAME=value").
  std::vector<std::string> environment;
  /// Host descriptors that become the child's standard input, output and
  /// error; it inherits nothing else.
  int standard[3] = {0, 1, 2};
};

struct HostChildEnd {
  enum class Kind {
    kExited,       // `code` is its exit code
    kInterrupted,  // ended by SIGINT; `code` is 0
    kSignalled,    // ended by signal `code`
    kTimedOut,     // ran past the time limit; its group was ended
    kStopped,      // the program got SIGTERM or SIGHUP (`code`); the group was ended
    kNotStarted,   // `code` is the DOS error (2, 5, 8, 11; 30: arguments not listed)
  };
  Kind kind = Kind::kNotStarted;
  int code = 0;
};

/// The arguments of a command tail, into `*arguments`: words split at
/// blanks and tabs, double quotes grouping (and removed), and a word
/// holding "*" or "?" replaced by the matching plain files, DOS matching,
/// in directory order (no hidden files, no directories), or left as it is
/// when nothing matches (the directory read to its end, or missing).
/// kReadFault, with no arguments, when a directory cannot be read to its
/// end: the host's reason is the last failure, which names the pattern.
DosError CommandTailArguments(Host& host, std::string_view tail,
                              std::vector<std::string>* arguments);

/// Starts the program with the arguments of its command tail (not started,
/// with CommandTailArguments' error, when they cannot be listed), in a process
/// group of its own, waits for it and tells how it ended. While it runs,
/// SIGINT and SIGQUIT do not end the program: they are passed on to the
/// child's group, so a Ctrl-C ends the child, not the caller, as with
/// system(3). After a SIGINT the whole group ends: what of it still runs a
/// quarter of a second later, or once the child has ended, is ended as a
/// stop ends it, and a child ended that way counts as ended by Ctrl-C.
/// Past the time limit (SetChildTimeLimit), or when the program gets
/// SIGTERM or SIGHUP, the child's group gets SIGTERM and, after the grace
/// (10 seconds; testing::SetChildTimingMs), SIGKILL; the call returns once
/// the child is reaped, and a stop signal is kept for StopSignal.
HostChildEnd RunHostChild(Host& host, const HostChildRequest& request);

}  // namespace platform
