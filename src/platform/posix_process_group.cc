// Whether a child's process group still has a running member. A member
// that has ended stays in the group as a zombie until its parent reaps it;
// for the orphans a child leaves that parent is init, which may take its
// time, so the group counts as ended once only zombies are left in it.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/internal.h"

namespace platform::internal {
namespace {

// The state letter and the process group of /proc/<pid>/stat; false when
// the process is gone or the file cannot be read.
bool ReadStat(const char* pid, char* state, long* group) {
  std::string path = std::string("/proc/") + pid + "/stat";
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[512];
  ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (got <= 0) return false;
  buffer[got] = '\0';
  // "pid (comm) state ppid pgrp ...": the command name may hold blanks and
  // parentheses, so the fields are counted from its last ")".
  std::string_view text(buffer, static_cast<std::size_t>(got));
  std::size_t close = text.rfind(')');
  if (close == std::string_view::npos || close + 2 >= text.size()) return false;
  *state = text[close + 2];
  char* at = buffer + close + 3;
  char* end = nullptr;
  std::strtol(at, &end, 10);  // the parent
  if (end == at) return false;
  *group = std::strtol(end, nullptr, 10);
  return true;
}

}  // namespace

bool GroupHasLiveMember(int group) {
  if (::kill(-group, 0) != 0 && errno == ESRCH) return false;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return true;  // no way to look: every member counts
  bool live = false;
  while (dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
    char state = 0;
    long member_group = 0;
    if (!ReadStat(entry->d_name, &state, &member_group) || member_group != group) continue;
    if (state != 'Z' && state != 'X') {
      live = true;
      break;
    }
  }
  ::closedir(proc);
  return live;
}

}  // namespace platform::internal
