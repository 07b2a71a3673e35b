// The fuzz targets' scratch directory and file helper.
#include "fuzz_support.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/host.h"
#include "platform/platform.h"

namespace {

// A file system in memory where there is one: on a disk, rewriting the
// input file every iteration waits for its write-back.
std::string BaseDirectory() {
  if (::access("/dev/shm", W_OK) == 0) return "/dev/shm";
  const char* base = std::getenv("TMPDIR");
  return base != nullptr && *base != '\0' ? base : "/tmp";
}

std::string MakeDirectory() {
  std::string templ = BaseDirectory() + "/talvorn-fuzz-XXXXXX";
  if (::mkdtemp(templ.data()) == nullptr) FuzzFailure("mkdtemp failed");
  return templ + "/";
}

void RemoveDirectory() {
  std::error_code ignored;
  std::filesystem::remove_all(FuzzDirectory(), ignored);
}

}  // namespace

platform::Host& FuzzHost() {
  static platform::Host host;
  return host;
}

// Never destroyed, so that the exit handler can still read it.
const std::string& FuzzDirectory() {
  static const std::string* directory = [] {
    auto* made = new std::string(MakeDirectory());
    std::atexit(RemoveDirectory);
    return made;
  }();
  return *directory;
}

std::string WriteFuzzFile(std::string_view name, std::string_view bytes) {
  std::string path = FuzzDirectory() + std::string(name);
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) FuzzFailure("cannot create the input file");
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote <= 0) FuzzFailure("cannot write the input file");
    done += static_cast<std::size_t>(wrote);
  }
  ::close(fd);
  return path;
}

std::string_view TakeUpTo(std::string_view* rest, char separator) {
  std::size_t at = rest->find(separator);
  std::string_view before = rest->substr(0, at);
  *rest = at == std::string_view::npos ? std::string_view() : rest->substr(at + 1);
  return before;
}

HeapBalance::HeapBalance(platform::Host& host)
    : host_(host), in_use_(platform::HeapInUse(host)) {}

HeapBalance::~HeapBalance() {
  if (platform::HeapInUse(host_) != in_use_) FuzzFailure("the program heap lost a block");
}

void FuzzFailure(const char* what) {
  std::fprintf(stderr, "fuzz check failed: %s\n", what);
  std::abort();
}
