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
  explicit ConsoleTrace(platform::Host& host) : host_(host) {}

  void AfterStep(int step, std::string_view name) override {
    platform::ConsoleWriteLine(host_, "     Step " + std::to_string(step) + ": " + Quoted(name));
  }
  void UnacceptableName() override {
    platform::ConsoleWriteLine(host_, "     Unacceptable name. Creating unique name.");
  }

 private:
  platform::Host& host_;
};

}  // namespace

int main(int argc, char** argv) {
  platform::Host host(argc, argv);
  platform::ConsoleWriteLine(
      host, "Talvorn/Trevalin utility - shows the FAQ file name made from an archive name.");
  platform::ConsoleWriteLine(host, "");
  const std::vector<std::string>& parameters = platform::CommandLineParameters(host);
  if (parameters.empty()) {
    platform::ConsoleWriteLine(host, "Usage: Trevalin <ArchiveName>");
    return 0;
  }
  const std::string& archive_name = parameters.front();
  platform::ConsoleWriteLine(host, "ArchiveName: " + Quoted(archive_name));
  ConsoleTrace trace(host);
  FaqBaseName name = FileNameFromArchiveName(host, UpperText(archive_name),
                                             kFilingReplacedChars, &trace);
  platform::ConsoleWriteLine(host, "   Filename: " + Quoted(name.view()));
  return 0;
}
