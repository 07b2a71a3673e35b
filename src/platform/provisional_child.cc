// Provisional, replaced at merge by posix_child.cc: the child started with
// posix_spawn, its tail split at blanks without wildcard expansion.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host_child.h"

namespace platform {
namespace {

DosError StartError(int host_errno) {
  return host_errno == ENOEXEC ? 11 : DosErrorFromErrno(host_errno);  // 11: bad format
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> pointers;
  for (std::string& text : texts) pointers.push_back(text.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

std::vector<std::string> CommandTailArguments(std::string_view tail) {
  std::vector<std::string> words;
  std::string word;
  for (char c : tail) {
    if (c == ' ' || c == '\t') {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

HostChildEnd RunHostChild(const HostChildRequest& request) {
  std::vector<std::string> arguments = CommandTailArguments(request.command_tail);
  std::string program = ResolveName(request.program);
  arguments.insert(arguments.begin(), program);
  std::vector<std::string> environment = request.environment;
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);

  // Copies first, so that one standard descriptor can become another's.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int copies[3] = {-1, -1, -1};
  for (int i = 0; i < 3; ++i) {
    if (request.standard[i] >= 0) copies[i] = ::fcntl(request.standard[i], F_DUPFD_CLOEXEC, 3);
    if (copies[i] >= 0) {
      posix_spawn_file_actions_adddup2(&actions, copies[i], i);
    } else {
      posix_spawn_file_actions_addclose(&actions, i);
    }
  }
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

  struct sigaction ignore = {}, saved_int = {}, saved_quit = {};
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGINT, &ignore, &saved_int);
  ::sigaction(SIGQUIT, &ignore, &saved_quit);
  pid_t pid = 0;
  int started =
      ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data());
  HostChildEnd end;
  if (started != 0) {
    end.code = StartError(started);
  } else {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
      end = {HostChildEnd::Kind::kExited, WEXITSTATUS(status)};
    } else if (WTERMSIG(status) == SIGINT) {
      end = {HostChildEnd::Kind::kInterrupted, 0};
    } else {
      end = {HostChildEnd::Kind::kSignalled, WTERMSIG(status)};
    }
  }
  ::sigaction(SIGINT, &saved_int, nullptr);
  ::sigaction(SIGQUIT, &saved_quit, nullptr);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  for (int copy : copies) {
    if (copy >= 0) ::close(copy);
  }
  return end;
}

}  // namespace platform
