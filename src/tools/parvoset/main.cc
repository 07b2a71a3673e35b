// PARVOSET: moves message files on into another directory, continuing the
// numbering there.
#include "platform/host.h"
#include "platform/platform.h"
#include "tools/parvoset/renumber.h"

int main(int argc, char** argv) {
  platform::Host host(argc, argv);
  platform::ConsoleWriteLine(
      host, "Talvorn/PARVOSET utility. Moves message files on, continuing the numbering.");
  platform::ConsoleWriteLine(host, "");
  return RunParvoset(host, platform::CommandLineParameters(host));
}
