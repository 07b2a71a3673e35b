// The directory for a swap file: TMP, TEMP, the current directory, the
// root, whichever is first a directory that may be written to.
#include <string>

#include "launcher/environment.h"
#include "launcher/path_analysis.h"
#include "platform/platform.h"

namespace {

// A candidate qualifies by its analysis and by the owner's write bit: the
// host's form of a directory that is not read-only.
bool Qualifies(platform::Host& host, std::string_view candidate, Text* full_path) {
  std::int16_t result = AnalysePath(host, candidate, full_path);
  return result > 0 && (result & kPathIsDirectory) != 0 && (result & kPathReadOnly) == 0 &&
         full_path->size() <= ShortString<81>::kCapacity &&
         platform::IsWritableDirectory(host, *full_path);
}

}  // namespace

bool ChooseSwapDirectory(platform::Host& host, ShortString<81>* directory) {
  const std::string current = std::string(".") + platform::kPathSeparator;
  const std::string root(1, platform::kPathSeparator);
  const std::string candidates[] = {GetEnvValue(host, "TMP"), GetEnvValue(host, "TEMP"), current,
                                    root};
  for (const std::string& value : candidates) {
    // Cut to the field's width, a longer one would name another directory.
    if (value.size() > ShortString<81>::kCapacity) continue;
    ShortString<81> candidate = value;
    Text full_path;
    if (!candidate.empty() && Qualifies(host, candidate, &full_path)) {
      *directory = full_path;
      return true;
    }
  }
  return false;
}
