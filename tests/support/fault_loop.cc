// Fault loops: arming, counting, the child process and the slices.
#include "support/fault_loop.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>

#include "platform/host.h"
#include "platform/host_calls.h"

namespace fault_loop {

namespace testing = platform::testing;

std::string Fault::Name() const {
  std::string where = " " + std::to_string(at);
  switch (kind) {
    case Kind::kNone: return "no fault";
    case Kind::kFailure:
      if (operation) {
        return "failure of operation " + std::to_string(static_cast<int>(*operation)) + " #" +
               std::to_string(at) + (persistent ? " on" : " once");
      }
      return "failure at call" + where;
    case Kind::kTorn: return "torn call" + where;
    case Kind::kListing: return "EIO at listing step" + where;
    case Kind::kCrash: return "crash at call" + where;
  }
  return "";
}

void Arm(platform::Host& host, const Fault& fault) {
  switch (fault.kind) {
    case Kind::kNone: break;
    case Kind::kFailure:
      if (fault.operation) {
        testing::InjectFault(host, *fault.operation, fault.at, fault.error, fault.persistent);
      } else {
        testing::InjectFaultAt(host, fault.at, fault.error);
      }
      break;
    case Kind::kTorn: testing::InjectTornAt(host, fault.at); break;
    case Kind::kListing:
      testing::InjectFault(host, testing::Operation::kList, fault.at, fault.error);
      break;
    case Kind::kCrash: testing::InjectCrash(host, fault.at); break;
  }
}

std::string Counts::Text() const {
  std::ostringstream out;
  out << calls << ' ' << listing_steps << ' ' << tearable.size();
  for (int n : tearable) out << ' ' << n;
  out << '\n';
  return out.str();
}

Counts Counts::Parse(const std::string& text, std::string* rest) {
  Counts counts;
  std::istringstream in(text);
  std::size_t tearable = 0;
  in >> counts.calls >> counts.listing_steps >> tearable;
  for (std::size_t i = 0; i < tearable && in; ++i) {
    int n = 0;
    if (in >> n) counts.tearable.push_back(n);
  }
  if (rest != nullptr) {
    in.ignore(1);  // the line's end
    std::ostringstream left;
    left << in.rdbuf();
    *rest = left.str();
  }
  return counts;
}

CallCounter::CallCounter(platform::Host& host)
    : host_(host),
      calls_(testing::FaultableCalls(host)),
      listing_steps_(testing::ListingSteps(host)) {}

Counts CallCounter::Counts() const {
  fault_loop::Counts counts;
  counts.calls = testing::FaultableCalls(host_) - calls_;
  counts.listing_steps = testing::ListingSteps(host_) - listing_steps_;
  counts.tearable = testing::TearableCallsSince(host_, calls_);
  return counts;
}

ChildEnd RunInChild(const std::function<std::string()>& body) {
  // What is buffered would be written twice, by the child too.
  std::cout.flush();
  std::fflush(nullptr);
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    return {};
  }
  pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe_ends[0]);
    // The program's own error lines, which the test reads from its files.
    int quiet = ::open("/dev/null", O_WRONLY);
    if (quiet >= 0) ::dup2(quiet, 2);
    std::string report;
    try {
      report = body();
    } catch (...) {
      std::_Exit(98);  // never back into the test runner in the child
    }
    for (std::size_t done = 0; done < report.size();) {
      ssize_t n = ::write(pipe_ends[1], report.data() + done, report.size() - done);
      if (n <= 0) std::_Exit(99);
      done += static_cast<std::size_t>(n);
    }
    std::_Exit(0);
  }
  ::close(pipe_ends[1]);
  ChildEnd end;
  if (child < 0) {
    ::close(pipe_ends[0]);
    ADD_FAILURE() << "fork: " << std::strerror(errno);
    return end;
  }
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipe_ends[0], buffer, sizeof buffer)) != 0;) {
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    end.report.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipe_ends[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
  end.exited = WIFEXITED(status);
  end.code = end.exited ? WEXITSTATUS(status) : WTERMSIG(status);
  end.reported = end.exited && end.code == 0 && !end.report.empty();
  if (end.reported) end.counts = Counts::Parse(end.report, &end.rest);
  return end;
}

ChildEnd RunCountedInChild(platform::Host& host, const Fault& fault,
                           const std::function<std::string()>& operation) {
  return RunInChild([&] {
    CallCounter counter(host);
    Arm(host, fault);
    std::string rest = operation();
    return counter.Counts().Text() + rest;
  });
}

bool Fired(const Fault& fault, const Counts& counts) {
  switch (fault.kind) {
    case Kind::kNone: return false;
    case Kind::kListing: return fault.at <= counts.listing_steps;
    case Kind::kTorn:
      return std::find(counts.tearable.begin(), counts.tearable.end(), fault.at) !=
             counts.tearable.end();
    case Kind::kFailure:
    case Kind::kCrash: return fault.at <= counts.calls;
  }
  return false;
}

bool Fired(const Fault& fault, const ChildEnd& end) {
  if (fault.kind == Kind::kNone) return false;
  if (end.Crashed()) return fault.kind == Kind::kCrash;
  if (!end.reported) return true;  // the program ended itself, after the fault
  return fault.kind != Kind::kCrash && Fired(fault, end.counts);
}

namespace {

// A sync of a descriptor that is open: done, as far as a crash can tell.
int NoFlush(int fd) {
  if (::fcntl(fd, F_GETFD) == -1) return -1;  // errno as the real call sets it
  return 0;
}

}  // namespace

void SkipDiskFlush(platform::Host& host) {
  host.calls().fsync = NoFlush;
  host.calls().syncfs = NoFlush;
}

void PrintTo(const Slice& slice, std::ostream* out) { *out << SliceName(slice); }

::testing::internal::ParamGenerator<Slice> Slices(int count) {
  std::vector<Slice> slices;
  for (int i = 0; i < count; ++i) slices.push_back({i, count});
  return ::testing::ValuesIn(slices);
}

std::string SliceName(const Slice& slice) {
  return "Part" + std::to_string(slice.index + 1) + "of" + std::to_string(slice.count);
}

std::string SliceName(const ::testing::TestParamInfo<Slice>& info) {
  return SliceName(info.param);
}

std::vector<int> StepsOf(Kind kind, const Counts& counts) {
  if (kind == Kind::kTorn) return counts.tearable;
  int last = kind == Kind::kListing ? counts.listing_steps : counts.calls;
  std::vector<int> steps;
  for (int n = 1; n <= last; ++n) steps.push_back(n);
  return steps;
}

void ForEachStep(const Slice& slice, const Fault& base, const Counts& clean,
                 const std::function<bool(const Fault&)>& step) {
  std::vector<int> steps = StepsOf(base.kind, clean);
  std::size_t size = steps.size();
  std::size_t from = size * static_cast<std::size_t>(slice.index) / slice.count;
  std::size_t to = size * static_cast<std::size_t>(slice.index + 1) / slice.count;
  auto run = [&](int at) {
    Fault fault = base;
    fault.at = at;
    SCOPED_TRACE(fault.Name());
    return step(fault);
  };
  for (std::size_t i = from; i < to; ++i) {
    if (::testing::Test::HasFatalFailure()) return;
    run(steps[i]);
  }
  if (slice.index + 1 != slice.count || base.kind == Kind::kTorn) return;
  // A run may make more calls than the clean one counted: on until none fires.
  for (int at = steps.empty() ? 1 : steps.back() + 1; !::testing::Test::HasFatalFailure(); ++at) {
    if (!run(at)) return;
  }
}

void ForEachStep(const Slice& slice, Kind kind, const Counts& clean,
                 const std::function<bool(const Fault&)>& step, platform::DosError error) {
  Fault base;
  base.kind = kind;
  base.error = error;
  ForEachStep(slice, base, clean, step);
}

}  // namespace fault_loop
