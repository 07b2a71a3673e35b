// Trevalin: shows step by step which file name the FAQ intake makes from an
// archive name, using the intake's own mapping with the very characters
// the run replaces, so that the name shown is the name the run files.
#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "intake/name_mapping.h"
#include "platform/host.h"
#include "platform/platform.h"

namespace {

std::string Quoted(std::string_view text) {
  std::string out = "\"";
  out += text;
  out += '"';
  return out;
}

// Prints the name after each step and the rejection of a device name.
class ConsoleTrace : public NameMappingTrace {
 public:
  void AfterStep(int step, std::string_view name) override {
    platform::ConsoleWriteLine("     Step " + std::to_string(step) + ": " + Quoted(name));
  }
  void UnacceptableName() override {
    platform::ConsoleWriteLine("     Unacceptable name. Creating unique name.");
  }
};

}  // namespace

int main(int argc, char** argv) {
  platform::Host host(argc, argv);
  platform::ConsoleWriteLine("Talvorn/Trevalin utility - shows the FAQ file name made from an archive name.");
  platform::ConsoleWriteLine("");
  const std::vector<std::string>& parameters = platform::CommandLineParameters();
  if (parameters.empty()) {
    platform::ConsoleWriteLine("Usage: Trevalin <ArchiveName>");
    return 0;
  }
  const std::string& archive_name = parameters.front();
  platform::ConsoleWriteLine("ArchiveName: " + Quoted(archive_name));
  ConsoleTrace trace;
  FaqBaseName name = FileNameFromArchiveName(host, UpperText(archive_name),
                                             kFilingReplacedChars, &trace);
  platform::ConsoleWriteLine("   Filename: " + Quoted(name.view()));
  return 0;
}
