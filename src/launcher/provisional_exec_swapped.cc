// Provisional, for this branch only: the swapping executor replaces this file at merge.
// It runs the program through /bin/sh -c so that the packaging's whole-program tests can
// run real archivers now; like the platform layer, it alone here calls the host directly.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "launcher/run_program.h"
#include "platform/platform.h"

namespace {

constexpr LaunchResult kProgramMissing = 0x0201;

std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

LaunchResult EndOf(int status) {
  if (WIFEXITED(status)) return static_cast<LaunchResult>(WEXITSTATUS(status));
  int signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  LaunchResult type = signal == SIGINT ? 0x0100 : 0x0200;
  return static_cast<LaunchResult>(type + (signal & 0xFF));
}

}  // namespace

LaunchResult ExecSwapped(std::string_view program, std::string_view arguments) {
  if (program.empty()) return kProgramMissing;
  std::string path = platform::ResolveName(program);
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return kProgramMissing;

  std::string command = ShellQuoted(path) + " " + std::string(arguments);
  std::string shell = "/bin/sh";
  std::string dash_c = "-c";
  char* argv[] = {shell.data(), dash_c.data(), command.data(), nullptr};
  std::vector<std::string> entries = platform::EnvironmentEntries();
  std::vector<char*> envp;
  for (std::string& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);

  pid_t child = 0;
  int error = ::posix_spawn(&child, shell.c_str(), nullptr, nullptr, argv, envp.data());
  if (error != 0) {
    return static_cast<LaunchResult>(0x0300 + (platform::DosErrorFromErrno(error) & 0xFF));
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return 0x0300;
  }
  return EndOf(status);
}
