// Looking up a missing message number must cost the same in a spool of
// 100,000 entries as in an empty one: names without letters are never
// searched for by scanning the directory. Prints the time per look-up in
// both directories and their ratio, and for contrast the time of missing
// names with letters.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/host.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

double MicrosecondsPerLookup(platform::Host& host, const std::string& directory, int rounds,
                             const std::string& prefix = "") {
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < rounds; ++i) {
    platform::FileHandle file;
    std::string path = directory + "/" + prefix + std::to_string(900000000 + i);
    if (platform::OpenFile(host, path, platform::Access::kRead, &file) == platform::kNoError) {
      platform::CloseFile(host, &file);
    }
  }
  std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
  return spent.count() / rounds;
}

}  // namespace

int main(int argc, char** argv) {
  platform::Host host(argc, argv);
  int entries = argc > 1 ? std::stoi(argv[1]) : 100000;
  const int rounds = 20000;
  fs::path root = fs::temp_directory_path() / "talvorn-lookup-bench";
  fs::remove_all(root);
  fs::create_directories(root / "empty");
  fs::create_directories(root / "full");
  for (int i = 1; i <= entries; ++i) {
    std::ofstream(root / "full" / std::to_string(i)) << "x";
  }
  double empty = MicrosecondsPerLookup(host, (root / "empty").string(), rounds);
  double full = MicrosecondsPerLookup(host, (root / "full").string(), rounds);
  std::printf("missing number, empty directory:        %8.2f us per look-up\n", empty);
  std::printf("missing number, %7d entries:        %8.2f us per look-up\n", entries, full);
  std::printf("ratio full/empty:                        %8.2f\n", full / empty);
  // For contrast: a missing name with a lower-case letter costs a scan.
  double named = MicrosecondsPerLookup(host, (root / "full").string(), 50, "faq");
  std::printf("missing lettered name, %7d entries: %8.2f us per look-up (scans)\n",
              entries, named);
  // An upper-case one costs a scan only the first time: the listing showed
  // that no name there has a lower-case letter.
  double upper = MicrosecondsPerLookup(host, (root / "full").string(), rounds, "FAQ");
  std::printf("missing upper-case name, %7d entries: %6.2f us per look-up\n",
              entries, upper);
  fs::remove_all(root);
  return 0;
}
