// Fuzzes the child's word split. Any command tail splits without a fault;
// and the paths of the input (one a line), put into a tail as the
// packaging puts them (ArgumentPath), come back as exactly those paths,
// one argument each, whatever blanks and tabs they hold.
#include <string>
#include <vector>

#include "common/paths.h"
#include "fuzz_support.h"
#include "platform/host.h"
#include "platform/host_child.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input = InputText(data, size);
  std::vector<std::string> any;
  platform::CommandTailArguments(FuzzHost(), input, &any);
  // Without quotes (and without wildcards, whose matches may hold blanks)
  // no argument holds a blank or a tab: they split words.
  if (input.find_first_of("\"*?") == std::string_view::npos) {
    for (const std::string& argument : any) {
      FUZZ_CHECK(argument.find_first_of(" \t") == std::string::npos);
    }
  }

  std::vector<std::string> paths;
  std::string tail;
  for (std::string_view rest = input; !rest.empty();) {
    std::string_view path = TakeUpTo(&rest, '\n');
    // The settings refuse a double quote; a wildcard expands to files.
    if (path.empty() || path.find_first_of("\"*?") != std::string_view::npos) continue;
    paths.emplace_back(path);
    if (!tail.empty()) tail += ' ';
    tail += ArgumentPath(path);
  }
  std::vector<std::string> split;
  FUZZ_CHECK(platform::CommandTailArguments(FuzzHost(), tail, &split) == platform::kNoError);
  FUZZ_CHECK(split == paths);
  return 0;
}
