// Fuzzes the path analysis from inside a small tree of its own: a
// directory with a file, a read-only file and a dot file. The current
// directory is the tree's only while a path is analysed, so that relative
// corpus and artifact paths keep their meaning for the fuzzer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "fuzz_support.h"
#include "launcher/path_analysis.h"
#include "platform/host.h"

namespace {

// Directory handles of the tree and of where the process started.
struct Directories {
  int tree;
  int start;
};

Directories MakeTree() {
  const std::string& root = FuzzDirectory();
  ::mkdir((root + "SUB").c_str(), 0755);
  ::mkdir((root + "SUB/DEEP").c_str(), 0755);
  WriteFuzzFile("SUB/FILE.TXT", "x");
  WriteFuzzFile("READ.ME", "x");
  ::chmod((root + "READ.ME").c_str(), 0444);
  WriteFuzzFile(".hidden", "x");
  Directories directories{::open(root.c_str(), O_RDONLY | O_DIRECTORY),
                          ::open(".", O_RDONLY | O_DIRECTORY)};
  if (directories.tree < 0 || directories.start < 0) FuzzFailure("cannot open the directories");
  return directories;
}

std::int16_t AnalyseInTree(platform::Host& host, std::string_view path, Text* full_path) {
  static const Directories directories = MakeTree();
  if (::fchdir(directories.tree) != 0) FuzzFailure("cannot enter the tree");
  std::int16_t result = AnalysePath(host, path, full_path);
  if (::fchdir(directories.start) != 0) FuzzFailure("cannot go back");
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  platform::Host& host = FuzzHost();
  HeapBalance heap(host);
  Text full_path = "not set";
  std::int16_t result = AnalyseInTree(host, InputText(data, size), &full_path);
  if (result < 0) {
    FUZZ_CHECK(result == -2 || result == -3 || result == -5);
    FUZZ_CHECK(full_path.empty());
    return 0;
  }
  auto flags = static_cast<std::uint16_t>(result);
  FUZZ_CHECK((flags & kPathDrive) == 0);
  FUZZ_CHECK(!full_path.empty() && full_path[0] == '/');
  if ((flags & kPathIsDirectory) != 0) FUZZ_CHECK(full_path.view().back() == '/');
  if ((flags & kPathExistingFile) != 0) FUZZ_CHECK(full_path.view().back() != '/');
  return 0;
}
