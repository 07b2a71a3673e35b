// Preloaded into a whole-program run (LD_PRELOAD), makes one listing of
// one directory break off with EIO, as a failing disk would: the
// TALVORN_TEST_EIO_AT-th opendir of TALVORN_TEST_EIO_DIR gives a stream
// whose first readdir fails. The file TALVORN_TEST_EIO_SEEN gets a line
// "open" for every opendir of the directory and "EIO" for every readdir
// failed, so that a test knows how many listings a night makes and
// whether its fault was met (with TALVORN_TEST_EIO_AT=0 none fails).
// Only a process of the program talvorn is touched: what starts it (env)
// and its children (zip) run as they would.
#include <dirent.h>
#include <errno.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

struct Settings {
  std::string target, seen;
  int fail_at = 0;
  bool active = false;
};

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string Variable(const char* name) {
  const char* value = std::getenv(name);
  return value == nullptr ? "" : value;
}

// Read at the first call, whatever the order of the start-up code.
const Settings& Taken() {
  static const Settings settings = [] {
    Settings s;
    s.target = WithoutTrailingSlashes(Variable("TALVORN_TEST_EIO_DIR"));
    s.seen = Variable("TALVORN_TEST_EIO_SEEN");
    s.fail_at = std::atoi(Variable("TALVORN_TEST_EIO_AT").c_str());
    s.active = !s.target.empty() && std::string(program_invocation_short_name) == "talvorn";
    return s;
  }();
  return settings;
}

int opened = 0;
DIR* failing = nullptr;

template <typename Function>
Function Real(const char* name) {
  return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

void Note(const std::string& line) {
  if (Taken().seen.empty()) return;
  int fd = ::open(Taken().seen.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  ssize_t written = ::write(fd, (line + "\n").data(), line.size() + 1);
  (void)written;
  ::close(fd);
}

// The failing stream's readdir, whichever of the two names it is called by.
bool Fails(DIR* dir) {
  if (dir == nullptr || dir != failing) return false;
  Note("EIO");
  errno = EIO;
  return true;
}

}  // namespace

extern "C" {

DIR* opendir(const char* name) {
  static auto real = Real<DIR* (*)(const char*)>("opendir");
  DIR* dir = real(name);
  if (dir != nullptr && Taken().active && WithoutTrailingSlashes(name) == Taken().target) {
    Note("open");
    if (++opened == Taken().fail_at) failing = dir;
  }
  return dir;
}

int closedir(DIR* dir) {
  static auto real = Real<int (*)(DIR*)>("closedir");
  if (dir == failing) failing = nullptr;
  return real(dir);
}

struct dirent* readdir(DIR* dir) {
  static auto real = Real<struct dirent* (*)(DIR*)>("readdir");
  return Fails(dir) ? nullptr : real(dir);
}

struct dirent64* readdir64(DIR* dir) {
  static auto real = Real<struct dirent64* (*)(DIR*)>("readdir64");
  return Fails(dir) ? nullptr : real(dir);
}

}  // extern "C"
