// The child process on POSIX: its command tail split and expanded as a
// shell would, started with posix_spawn on exactly the given descriptors
// and environment, and its end sorted into exit, SIGINT, other signal, or
// not started.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host_child.h"
#include "platform/internal.h"

namespace platform {
namespace {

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

// The plain files `pattern` matches, each as its directory part + name.
std::vector<std::string> Expand(const std::string& pattern) {
  std::size_t cut = pattern.rfind(kPathSeparator);
  std::string directory = cut == std::string::npos ? "" : pattern.substr(0, cut + 1);
  std::vector<std::string> names;
  FindSearch search;
  FindEntry entry;
  for (DosError error = search.First(pattern, 0, &entry); error == kNoError;
       error = search.Next(&entry)) {
    names.push_back(directory + entry.name);
  }
  return names;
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
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::vector<char*> argv = Pointers(arguments);
  std::vector<char*> envp = Pointers(environment);
  int error = ::posix_spawn(pid, path.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

HostChildEnd Wait(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return {HostChildEnd::Kind::kNotStarted, internal::FailFromErrno()};
  }
  if (WIFEXITED(status)) return {HostChildEnd::Kind::kExited, WEXITSTATUS(status)};
  if (WTERMSIG(status) == SIGINT) return {HostChildEnd::Kind::kInterrupted, 0};
  return {HostChildEnd::Kind::kSignalled, WTERMSIG(status)};
}

HostChildEnd NotStarted(int host_errno) {
  return {HostChildEnd::Kind::kNotStarted,
          internal::Fail(DosErrorFromErrno(host_errno), host_errno)};
}

}  // namespace

std::vector<std::string> CommandTailArguments(std::string_view tail) {
  std::vector<std::string> arguments;
  for (Word& word : SplitTail(tail)) {
    std::vector<std::string> matches;
    if (word.wildcard) matches = Expand(word.text);
    if (matches.empty()) {
      arguments.push_back(std::move(word.text));
    } else {
      arguments.insert(arguments.end(), matches.begin(), matches.end());
    }
  }
  return arguments;
}

HostChildEnd RunHostChild(const HostChildRequest& request) {
  std::string path = ResolveName(request.program);
  std::vector<std::string> arguments = CommandTailArguments(request.command_tail);
  arguments.insert(arguments.begin(), path);
  std::vector<std::string> environment = request.environment;
  int copies[3];
  if (!DuplicateStandard(request.standard, copies)) return NotStarted(errno);

  // As system(3): a Ctrl-C at the console ends the child, not the caller.
  struct sigaction ignore = {}, saved_int, saved_quit;
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGINT, &ignore, &saved_int);
  ::sigaction(SIGQUIT, &ignore, &saved_quit);
  pid_t pid = 0;
  int error = Spawn(path, arguments, environment, copies, &pid);
  for (int copy : copies) ::close(copy);
  HostChildEnd end = error != 0 ? NotStarted(error) : Wait(pid);
  ::sigaction(SIGINT, &saved_int, nullptr);
  ::sigaction(SIGQUIT, &saved_quit, nullptr);
  return end;
}

}  // namespace platform
