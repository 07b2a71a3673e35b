// Finding the message range must stay one pass over the spool's listing:
// no look-up per entry, so a spool of a million numbered files costs about
// what listing it costs. Fills a directory with numbered empty files (one
// million by default, plus a few names with extensions and a directory)
// and prints the time of the range scan beside that of a bare listing.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "config/message_range.h"
#include "platform/host.h"
#include "platform/platform.h"

namespace fs = std::filesystem;

namespace {

double Milliseconds(std::chrono::steady_clock::time_point start) {
  std::chrono::duration<double, std::milli> spent =
      std::chrono::steady_clock::now() - start;
  return spent.count();
}

long ListEverything(platform::Host& host, const std::string& directory) {
  long count = 0;
  platform::FindSearch search(host);
  platform::FindEntry entry;
  for (auto result = search.First(directory + "*.*", platform::kAttrAny, &entry);
       result == platform::kNoError; result = search.Next(&entry)) {
    ++count;
  }
  return count;
}

}  // namespace

int main(int argc, char** argv) {
  platform::Host host(argc, argv);
  int entries = argc > 1 ? std::stoi(argv[1]) : 1000000;
  fs::path root = fs::temp_directory_path() / "talvorn-range-bench";
  fs::remove_all(root);
  fs::create_directories(root / "spool" / "12345678");
  for (int i = 1; i <= entries; ++i) {
    std::ofstream(root / "spool" / std::to_string(i));
  }
  for (const char* name : {"README", "1.TXT", "STATE.DAT"}) {
    std::ofstream(root / "spool" / name);
  }
  std::string spool = (root / "spool").string() + "/";

  auto start = std::chrono::steady_clock::now();
  long listed = ListEverything(host, spool);
  double listing = Milliseconds(start);
  start = std::chrono::steady_clock::now();
  MessageRange range = ScanMessageNumbers(host, spool);
  double scan = Milliseconds(start);

  std::printf("entries in the spool:     %ld\n", listed);
  std::printf("bare listing (*.*):       %10.1f ms\n", listing);
  std::printf("message range (*.):       %10.1f ms  (%.3f us per entry)\n", scan,
              1000.0 * scan / static_cast<double>(listed));
  std::printf("range found:              %d..%d\n", range.First, range.Last);
  std::printf("ratio range/listing:      %10.2f\n", scan / listing);
  fs::remove_all(root);
  return 0;
}
