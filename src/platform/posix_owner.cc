// Who owns a directory, against who runs the program: a run as root in a
// directory of another user would leave files there that user cannot
// change or remove.
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/internal.h"
#include "platform/platform.h"

namespace platform {

std::string OtherOwnerOfRootRun(Host& host, std::string_view directory) {
  if (::geteuid() != 0) return "";
  std::string name = ResolveName(host, directory);
  struct stat st;
  if (::stat(name.c_str(), &st) != 0 || st.st_uid == 0) return "";
  std::vector<char> buffer(16384);
  struct passwd entry;
  struct passwd* found = nullptr;
  if (::getpwuid_r(st.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_name != nullptr && *found->pw_name != '\0') {
    return found->pw_name;
  }
  return "uid " + std::to_string(st.st_uid);
}

}  // namespace platform
