// Fuzzes the path analysis from inside a small tree of its own: a
// directory with a file, a read-only file and a dot file. It changes the
// current directory at start: give it corpus and artifact paths in full.
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "fuzz_support.h"
#include "launcher/path_analysis.h"

namespace {

void MakeTree() {
  const std::string& root = FuzzDirectory();
  ::mkdir((root + "SUB").c_str(), 0755);
  ::mkdir((root + "SUB/DEEP").c_str(), 0755);
  WriteFuzzFile("SUB/FILE.TXT", "x");
  WriteFuzzFile("READ.ME", "x");
  ::chmod((root + "READ.ME").c_str(), 0444);
  WriteFuzzFile(".hidden", "x");
  if (::chdir(root.c_str()) != 0) FuzzFailure("cannot enter the scratch directory");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  MakeTree();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  HeapBalance heap;
  Text full_path = "not set";
  std::int16_t result = AnalysePath(InputText(data, size), &full_path);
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
