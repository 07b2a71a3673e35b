// The process on POSIX: clock, the host environment, command line, the
// program's own path, the console and the exit procedure chain.
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/host.h"
#include "platform/internal.h"

extern char** environ;

namespace platform {
namespace {

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace

namespace {

DateTime DateTimeOf(const struct tm& parts) {
  DateTime result;
  result.year = parts.tm_year + 1900;
  result.month = parts.tm_mon + 1;
  result.day = parts.tm_mday;
  result.day_of_week = parts.tm_wday;
  result.hour = parts.tm_hour;
  result.minute = parts.tm_min;
  result.second = parts.tm_sec;
  return result;
}

}  // namespace

DateTime Now(Host& host) {
  if (const auto& clock = host.process().settings.clock) return *clock;
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  struct tm local;
  ::localtime_r(&now.tv_sec, &local);
  DateTime result = DateTimeOf(local);
  result.hundredths = static_cast<int>(now.tv_nsec / 10000000);
  return result;
}

std::int64_t UnixTime(Host& host) {
  if (const auto& clock = host.process().settings.clock) {
    struct tm parts = {};
    parts.tm_year = clock->year - 1900;
    parts.tm_mon = clock->month - 1;
    parts.tm_mday = clock->day;
    parts.tm_hour = clock->hour;
    parts.tm_min = clock->minute;
    parts.tm_sec = clock->second;
    return static_cast<std::int64_t>(::timegm(&parts));
  }
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec);
}

DateTime UtcDateTime(std::int64_t seconds) {
  time_t host = static_cast<time_t>(seconds);
  struct tm parts = {};
  ::gmtime_r(&host, &parts);
  return DateTimeOf(parts);
}

FileTime CurrentFileTime() {
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  return {static_cast<std::int64_t>(now.tv_sec), static_cast<std::int32_t>(now.tv_nsec)};
}

std::vector<std::string> internal::HostEnvironment() {
  std::vector<std::string> entries;
  for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
    entries.emplace_back(*entry);
  }
  return entries;
}

std::vector<std::string> EnvironmentEntries(Host& host) {
  return host.machine().EnvironmentEntries();
}

const std::vector<std::string>& CommandLineParameters(Host& host) {
  return host.process().parameters;
}

std::string ProgramPath(Host& host) { return host.process().program_path; }

void ConsoleWrite(Host& host, std::string_view text) {
  if (std::string* sink = host.process().settings.console_sink) {
    sink->append(text);
    return;
  }
  WriteAll(STDOUT_FILENO, text);
}

bool ConsoleIsTerminal(Host& host) {
  return host.process().settings.console_sink == nullptr && ::isatty(STDOUT_FILENO) == 1;
}

void ConsoleWriteLine(Host& host, std::string_view text) {
  std::string line(text);
  line += "\r\n";
  ConsoleWrite(host, line);
}

// Unattended runs are read in a mail from cron or in a journal, where a
// line ends with LF alone.
void ErrorWriteLine(Host& host, std::string_view text) {
  std::string line(text);
  line += '\n';
  if (std::string* sink = host.process().settings.error_sink) {
    sink->append(line);
    return;
  }
  WriteAll(STDERR_FILENO, line);
}

ExitProcedure CurrentExitProcedure(Host& host) { return host.process().exit_procedure; }

void InstallExitProcedure(Host& host, ExitProcedure procedure) {
  host.process().exit_procedure = std::move(procedure);
}

void EndProgram(Host& host, int code) {
  // Taken out of the Host before it runs, so that it may install the next.
  while (ExitProcedure procedure = std::move(host.process().exit_procedure)) {
    host.process().exit_procedure = nullptr;
    procedure();
  }
  std::exit(code);
}

namespace testing {

void SetClock(Host& host, const DateTime& time) { host.process().settings.clock = time; }

void SetCommandLine(Host& host, std::vector<std::string> parameters,
                    std::string program_path) {
  internal::ProcessState& process = host.process();
  process.parameters = std::move(parameters);
  process.program_path = std::move(program_path);
}

void CaptureConsole(Host& host, std::string* sink) {
  host.process().settings.console_sink = sink;
}

void CaptureErrors(Host& host, std::string* sink) { host.process().settings.error_sink = sink; }

void ResetAll(Host& host) { host.Reset(); }

}  // namespace testing
}  // namespace platform
