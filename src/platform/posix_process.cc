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

DateTime Now() {
  if (const auto& clock = HostInUse().process().settings.clock) return *clock;
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  struct tm local;
  ::localtime_r(&now.tv_sec, &local);
  DateTime result = DateTimeOf(local);
  result.hundredths = static_cast<int>(now.tv_nsec / 10000000);
  return result;
}

std::int64_t UnixTime() {
  if (const auto& clock = HostInUse().process().settings.clock) {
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

std::vector<std::string> EnvironmentEntries() {
  return HostInUse().machine().EnvironmentEntries();
}

const std::vector<std::string>& CommandLineParameters() {
  return HostInUse().process().parameters;
}

std::string ProgramPath() { return HostInUse().process().program_path; }

void ConsoleWrite(std::string_view text) {
  if (std::string* sink = HostInUse().process().settings.console_sink) {
    sink->append(text);
    return;
  }
  WriteAll(STDOUT_FILENO, text);
}

void ConsoleWriteLine(std::string_view text) {
  std::string line(text);
  line += "\r\n";
  ConsoleWrite(line);
}

// Unattended runs are read in a mail from cron or in a journal, where a
// line ends with LF alone.
void ErrorWriteLine(std::string_view text) {
  std::string line(text);
  line += '\n';
  if (std::string* sink = HostInUse().process().settings.error_sink) {
    sink->append(line);
    return;
  }
  WriteAll(STDERR_FILENO, line);
}

ExitProcedure CurrentExitProcedure() { return HostInUse().process().exit_procedure; }

void InstallExitProcedure(ExitProcedure procedure) {
  HostInUse().process().exit_procedure = procedure;
}

void EndProgram(int code) {
  while (ExitProcedure procedure = HostInUse().process().exit_procedure) {
    HostInUse().process().exit_procedure = nullptr;
    procedure();
  }
  std::exit(code);
}

namespace testing {

void SetClock(const DateTime& time) { HostInUse().process().settings.clock = time; }

void SetCommandLine(std::vector<std::string> parameters, std::string program_path) {
  internal::ProcessState& process = HostInUse().process();
  process.parameters = std::move(parameters);
  process.program_path = std::move(program_path);
}

void CaptureConsole(std::string* sink) { HostInUse().process().settings.console_sink = sink; }

void CaptureErrors(std::string* sink) { HostInUse().process().settings.error_sink = sink; }

void ResetAll() { HostInUse().Reset(); }

}  // namespace testing
}  // namespace platform
