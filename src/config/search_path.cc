// The search along PATH. The directories are split at the platform's
// search-path separator and joined with its path separator, so the same
// code reads a DOS PATH (";" and "\") and a POSIX one (":" and "/").
#include "config/search_path.h"

#include <string>

#include "launcher/program_kind.h"
#include "platform/platform.h"

PathText FindOnSearchPath(platform::Host& host, std::string_view program) {
  if (program.empty()) return {};
  if (IsPlainFile(host, program)) return std::string(program);
  // Whole: a PATH cut at a DOS width loses its last directories.
  std::string path = platform::EnvironmentValue(host, "PATH");
  std::string_view rest = path;
  while (!rest.empty()) {
    std::size_t end = rest.find(platform::kSearchPathSeparator);
    std::string_view directory = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view()
                                         : rest.substr(end + 1);
    // An empty entry adds nothing to the name as written, tried above.
    if (directory.empty()) continue;
    std::string candidate(directory);
    if (!platform::IsPathDelimiter(candidate.back())) {
      candidate += platform::kPathSeparator;
    }
    candidate += program;
    if (IsPlainFile(host, candidate)) return candidate;
  }
  return {};
}
