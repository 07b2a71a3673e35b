// The process on POSIX: clock, the host environment, command line, the
// program's own path, the console and the exit procedure chain.
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/dos_machine.h"
#include "platform/internal.h"

extern char** environ;

namespace platform {
namespace {

std::vector<std::string> parameters;
std::string program_path;
ExitProcedure exit_procedure = nullptr;

void WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    ssize_t put = ::write(fd, text.data(), text.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(put));
  }
}

}  // namespace

namespace internal {

TestSettings& Settings() {
  static TestSettings settings;
  return settings;
}

void ResetCommandLine() {
  parameters.clear();
  program_path.clear();
}

}  // namespace internal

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
  if (internal::Settings().clock) return *internal::Settings().clock;
  struct timespec now;
  ::clock_gettime(CLOCK_REALTIME, &now);
  struct tm local;
  ::localtime_r(&now.tv_sec, &local);
  DateTime result = DateTimeOf(local);
  result.hundredths = static_cast<int>(now.tv_nsec / 10000000);
  return result;
}

std::int64_t UnixTime() {
  if (const auto& clock = internal::Settings().clock) {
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

std::vector<std::string> EnvironmentEntries() { return Machine().EnvironmentEntries(); }

const std::vector<std::string>& CommandLineParameters() { return parameters; }

void SetCommandLine(int argc, char** argv) {
  // Left at its default, a file-size limit would kill the run at the same
  // article every night; ignored, the write fails and is handled.
  ::signal(SIGXFSZ, SIG_IGN);
  parameters.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
  char buffer[4096];
  ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length > 0) {
    program_path.assign(buffer, static_cast<std::size_t>(length));
  } else if (argc > 0) {
    program_path = FullPath(argv[0]);
  }
}

std::string ProgramPath() { return program_path; }

void ConsoleWrite(std::string_view text) {
  if (std::string* sink = internal::Settings().console_sink) {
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
  if (std::string* sink = internal::Settings().error_sink) {
    sink->append(line);
    return;
  }
  WriteAll(STDERR_FILENO, line);
}

ExitProcedure CurrentExitProcedure() { return exit_procedure; }

void InstallExitProcedure(ExitProcedure procedure) {
  exit_procedure = procedure;
}

void EndProgram(int code) {
  while (ExitProcedure procedure = exit_procedure) {
    exit_procedure = nullptr;
    procedure();
  }
  std::exit(code);
}

namespace testing {

void SetClock(const DateTime& time) { internal::Settings().clock = time; }

void SetCommandLine(std::vector<std::string> new_parameters,
                    std::string new_program_path) {
  parameters = std::move(new_parameters);
  program_path = std::move(new_program_path);
}

void CaptureConsole(std::string* sink) {
  internal::Settings().console_sink = sink;
}

void CaptureErrors(std::string* sink) { internal::Settings().error_sink = sink; }

void ResetAll() {
  internal::Settings() = internal::TestSettings{};
  internal::ResetChildState();
  internal::ClearFaults();
  internal::ResetMachine();
  internal::ResetCommandLine();
  internal::ResetHandles();
  internal::ForgetNameCache();
  exit_procedure = nullptr;
}

}  // namespace testing
}  // namespace platform
