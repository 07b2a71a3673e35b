// The child process on POSIX: its command tail split and expanded as a
// shell would, started with posix_spawn on exactly the given descriptors
// and environment in a process group of its own, watched against the time
// limit and the program's own stop signals, and its end sorted into exit,
// SIGINT, other signal, time limit, stopped, or not started.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <utility>

#include "platform/host.h"
#include "platform/host_child.h"
#include "platform/internal.h"

namespace platform {
namespace {

// How long a child's group has, after a Ctrl-C was passed on to it, to
// end by itself before it is ended as a stop ends it. A program that
// catches SIGINT to clean up gets this long, and the grace after it; what
// the group started after the SIGINT, or that ignores SIGINT (a shell's
// background job), is ended then, so a Ctrl-C never leaves an archiver
// running.
constexpr std::int64_t kInterruptNanoseconds = 250'000'000;
constexpr std::int64_t kNanosecondsPerMillisecond = 1'000'000;
constexpr std::int64_t kNanoseconds = 1'000'000'000;

// A word of the tail as the shell reads it.
struct Word {
  std::string text;
  // "*" or "?", in quotes too: a DOS program expands its own wildcards
  // whatever groups the word, and the archiver's "*.*" of a work directory
  // whose path holds a blank comes in quotes.
  bool wildcard = false;
};

std::vector<Word> SplitTail(std::string_view tail) {
  std::vector<Word> words;
  Word word;
  bool in_word = false, quoted = false;
  for (char c : tail) {
    if (!quoted && (c == ' ' || c == '\t')) {
      if (in_word) words.push_back(std::move(word));
      word = Word{};
      in_word = false;
      continue;
    }
    in_word = true;
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (c == '*' || c == '?') word.wildcard = true;
    word.text += c;
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

// A search that found no match: the directory was read to its end, or it
// is not there at all (a shell leaves such a word as it is, too).
bool NothingMatched(Host& host, DosError error) {
  if (error == kNoMoreFiles) return true;
  int cause = host.errors().last_failure.host_errno;
  return error == kPathNotFound && (cause == 0 || cause == ENOENT || cause == ENOTDIR);
}

// The plain files `pattern` matches, each as its directory part + name.
// A listing that broke off is no "nothing matched": the child would be
// handed the bare pattern, or some of the files, in place of them all.
DosError Expand(Host& host, const std::string& pattern, std::vector<std::string>* names) {
  internal::PathCall call(host, pattern);  // a failure names the pattern
  std::size_t cut = pattern.rfind(kPathSeparator);
  std::string directory = cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
  FindSearch search(host);
  FindEntry entry;
  DosError error = search.First(pattern, 0, &entry);
  for (; error == kNoError; error = search.Next(&entry)) names->push_back(directory + entry.name);
  if (NothingMatched(host, error)) return kNoError;
  names->clear();
  return kReadFault;
}

// Duplicates of the three standard descriptors above 2, so that putting
// them in place in the child cannot overwrite one still to be moved.
bool DuplicateStandard(const int standard[3], int copies[3]) {
  for (int i = 0; i < 3; ++i) {
    copies[i] = ::fcntl(standard[i], F_DUPFD_CLOEXEC, 3);
    if (copies[i] < 0) {
      int saved = errno;
      for (int j = 0; j < i; ++j) ::close(copies[j]);
      errno = saved;
      return false;
    }
  }
  return true;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

// posix_spawn with the child's descriptors, dispositions and mask set up;
// an errno value on failure.
int Spawn(const std::string& path, std::vector<std::string>& arguments,
          std::vector<std::string>& environment, const int copies[3], pid_t* pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int i = 0; i < 3; ++i) posix_spawn_file_actions_adddup2(&actions, copies[i], i);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults, empty;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  sigaddset(&defaults, SIGXFSZ);  // ignored only for this program's own writes
  sigemptyset(&empty);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &empty);
  // A group of its own, so that what the child starts (zip under a batch
  // file) ends with it when the time limit or a stop ends the group.
  posix_spawnattr_setpgroup(&attributes, 0);
  posix_spawnattr_setflags(&attributes,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);
  int error = ::posix_spawn(pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

std::int64_t MonotonicNow() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * kNanoseconds + now.tv_nsec;
}

timespec Span(std::int64_t nanoseconds) {
  if (nanoseconds < 0) nanoseconds = 0;
  return {static_cast<time_t>(nanoseconds / kNanoseconds),
          static_cast<long>(nanoseconds % kNanoseconds)};
}

// The signals the wait takes itself: they stay blocked from before the
// child is started until it is reaped, and are taken with sigtimedwait,
// so none is lost in between and no handler runs.
sigset_t WatchedSignals() {
  sigset_t set;
  sigemptyset(&set);
  for (int signal : {SIGCHLD, SIGTERM, SIGHUP, SIGINT, SIGQUIT}) sigaddset(&set, signal);
  return set;
}

bool Ignored(int signal) {
  struct sigaction current = {};
  ::sigaction(signal, nullptr, &current);
  return current.sa_handler == SIG_IGN;
}

// True when the child ended; `*status` is then its status, or -1 when it
// cannot be waited for (its end is then unknown, never a success).
bool Reaped(pid_t pid, int* status) {
  for (;;) {
    pid_t done = ::waitpid(pid, status, WNOHANG);
    if (done == pid) return true;
    if (done == 0) return false;
    if (errno != EINTR) {
      *status = -1;
      return true;
    }
  }
}

void SleepBriefly() {
  timespec pause{0, 20'000'000};
  ::nanosleep(&pause, nullptr);
}

// SIGTERM to the child's group; SIGKILL to what of it is left after the
// grace period. Returns when the child is reaped and no member of the
// group runs any more.
void EndGroup(Host& host, pid_t pid, bool reaped, int* status) {
  int& stop_signal = host.process().stop_signal;
  ::kill(-pid, SIGTERM);
  // A member stopped (a read from the terminal stops a background group)
  // acts on the signal only once it goes on.
  ::kill(-pid, SIGCONT);
  const sigset_t watched = WatchedSignals();
  const std::int64_t grace =
      static_cast<std::int64_t>(host.process().child_grace_ms) * kNanosecondsPerMillisecond;
  const std::int64_t deadline = MonotonicNow() + grace;
  while (MonotonicNow() < deadline) {
    if (!reaped) reaped = Reaped(pid, status);
    if (reaped && !internal::GroupHasLiveMember(pid)) return;
    if (reaped) {
      SleepBriefly();  // what the child started is still ending
      continue;
    }
    timespec wait = Span(deadline - MonotonicNow());
    siginfo_t info;
    int signal = ::sigtimedwait(&watched, &info, &wait);
    if ((signal == SIGTERM || signal == SIGHUP) && stop_signal == 0) stop_signal = signal;
  }
  ::kill(-pid, SIGKILL);
  if (!reaped) {
    while (::waitpid(pid, status, 0) < 0 && errno == EINTR) {
    }
  }
}

HostChildEnd Ended(Host& host, int status) {
  if (status == -1) return {HostChildEnd::Kind::kNotStarted, internal::FailFromErrno(host)};
  if (WIFEXITED(status)) return {HostChildEnd::Kind::kExited, WEXITSTATUS(status)};
  if (WTERMSIG(status) == SIGINT) return {HostChildEnd::Kind::kInterrupted, 0};
  return {HostChildEnd::Kind::kSignalled, WTERMSIG(status)};
}

// The soonest of the deadlines that are set (0: not set), or `fallback`.
std::int64_t Soonest(std::int64_t a, std::int64_t b, std::int64_t fallback) {
  if (a != 0 && (b == 0 || a < b)) return a;
  if (b != 0) return b;
  return fallback;
}

// Waits for the child. SIGINT and SIGQUIT are passed on to its group, as
// a Ctrl-C at the console would reach a child of system(3); after a
// SIGINT the whole group ends, by itself or ended as a stop ends it (a
// child ended so counts as ended by Ctrl-C). SIGTERM and SIGHUP, and the
// time limit, end the group.
HostChildEnd Wait(Host& host, pid_t pid, bool pass_interrupt, bool pass_quit) {
  int& stop_signal = host.process().stop_signal;
  const sigset_t watched = WatchedSignals();
  const std::int64_t limit =
      static_cast<std::int64_t>(host.process().child_time_limit_ms) * kNanosecondsPerMillisecond;
  const std::int64_t deadline = limit > 0 ? MonotonicNow() + limit : 0;
  std::int64_t interrupt_deadline = 0;  // set once a SIGINT was passed on
  int status = 0;
  for (;;) {
    if (Reaped(pid, &status)) {
      HostChildEnd end = Ended(host, status);
      // What the child started, or what ignores SIGINT, ends with it.
      if (interrupt_deadline != 0 && internal::GroupHasLiveMember(pid)) {
        EndGroup(host, pid, true, &status);
      }
      return end;
    }
    const std::int64_t now = MonotonicNow();
    if (deadline != 0 && now >= deadline) {
      EndGroup(host, pid, false, &status);
      return {HostChildEnd::Kind::kTimedOut, SIGTERM};
    }
    if (interrupt_deadline != 0 && now >= interrupt_deadline) {
      EndGroup(host, pid, false, &status);
      return {HostChildEnd::Kind::kInterrupted, 0};
    }
    // Without a limit the wait still wakes now and then: a lost SIGCHLD
    // must not make it wait for ever.
    timespec wait = Span(Soonest(deadline, interrupt_deadline, now + 60 * kNanoseconds) - now);
    siginfo_t info;
    int signal = ::sigtimedwait(&watched, &info, &wait);
    if (signal == SIGTERM || signal == SIGHUP) {
      stop_signal = signal;
      EndGroup(host, pid, false, &status);
      return {HostChildEnd::Kind::kStopped, signal};
    }
    if ((signal == SIGINT && pass_interrupt) || (signal == SIGQUIT && pass_quit)) {
      ::kill(-pid, signal);
      ::kill(-pid, SIGCONT);
      if (signal == SIGINT && interrupt_deadline == 0) {
        interrupt_deadline = MonotonicNow() + kInterruptNanoseconds;
      }
    }
  }
}

// A stop signal that came after the child ended, before the signals were
// unblocked, still stops the program; the others are dropped, as the wait
// would have dropped them.
void TakePendingSignals(int& stop_signal) {
  const sigset_t watched = WatchedSignals();
  timespec now{0, 0};
  siginfo_t info;
  for (;;) {
    int signal = ::sigtimedwait(&watched, &info, &now);
    if (signal < 0) return;
    if ((signal == SIGTERM || signal == SIGHUP) && stop_signal == 0) stop_signal = signal;
  }
}

HostChildEnd NotStarted(Host& host, int host_errno) {
  return {HostChildEnd::Kind::kNotStarted,
          internal::Fail(host, DosErrorFromErrno(host_errno), host_errno)};
}

}  // namespace

DosError CommandTailArguments(Host& host, std::string_view tail,
                              std::vector<std::string>* arguments) {
  arguments->clear();
  for (Word& word : SplitTail(tail)) {
    std::vector<std::string> matches;
    if (word.wildcard) {
      if (DosError unlisted = Expand(host, word.text, &matches)) {
        arguments->clear();
        return unlisted;
      }
    }
    if (matches.empty()) {
      arguments->push_back(std::move(word.text));
    } else {
      arguments->insert(arguments->end(), matches.begin(), matches.end());
    }
  }
  return kNoError;
}

HostChildEnd RunHostChild(Host& host, const HostChildRequest& request) {
  std::string path = ResolveName(host, request.program);
  std::vector<std::string> arguments;
  if (DosError unlisted = CommandTailArguments(host, request.command_tail, &arguments)) {
    return {HostChildEnd::Kind::kNotStarted, unlisted};
  }
  if (host.process().settings.child_stand_in) {
    return {HostChildEnd::Kind::kExited, host.process().settings.child_stand_in(arguments)};
  }
  arguments.insert(arguments.begin(), path);
  std::vector<std::string> environment = request.environment;
  int copies[3];
  if (!DuplicateStandard(request.standard, copies)) return NotStarted(host, errno);

  // As system(3): a Ctrl-C at the console ends the child, not the caller.
  // A signal the program already ignores is not passed on either.
  const bool pass_interrupt = !Ignored(SIGINT);
  const bool pass_quit = !Ignored(SIGQUIT);
  const sigset_t watched = WatchedSignals();
  sigset_t saved_mask;
  ::pthread_sigmask(SIG_BLOCK, &watched, &saved_mask);
  // An ignored SIGCHLD, inherited from whoever started the program, would
  // reap the child unseen and leave its end unknown.
  struct sigaction child_default = {}, saved_child;
  child_default.sa_handler = SIG_DFL;
  sigemptyset(&child_default.sa_mask);
  ::sigaction(SIGCHLD, &child_default, &saved_child);
  pid_t pid = 0;
  int error = Spawn(path, arguments, environment, copies, &pid);
  for (int copy : copies) ::close(copy);
  HostChildEnd end =
      error != 0 ? NotStarted(host, error) : Wait(host, pid, pass_interrupt, pass_quit);
  TakePendingSignals(host.process().stop_signal);
  ::sigaction(SIGCHLD, &saved_child, nullptr);
  ::pthread_sigmask(SIG_SETMASK, &saved_mask, nullptr);
  return end;
}

void SetChildTimeLimit(Host& host, std::uint32_t seconds) {
  host.process().child_time_limit_ms = static_cast<std::uint64_t>(seconds) * 1000;
}

std::uint32_t ChildTimeLimit(Host& host) {
  return static_cast<std::uint32_t>(host.process().child_time_limit_ms / 1000);
}

namespace testing {

void SetChildTimingMs(Host& host, std::uint64_t limit_ms, std::uint64_t grace_ms) {
  host.process().child_time_limit_ms = limit_ms;
  host.process().child_grace_ms = grace_ms;
}

void SetChildStandIn(Host& host,
                     std::function<int(const std::vector<std::string>& arguments)> stand_in) {
  host.process().settings.child_stand_in = std::move(stand_in);
}

}  // namespace testing

int StopSignal(Host& host) { return host.process().stop_signal; }

}  // namespace platform
