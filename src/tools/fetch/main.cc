// talvorn-fetch: fetches the FAQ groups from NNTP servers into the spool.
#include <optional>
#include <string>

#include "common/exit_codes.h"
#include "net/door.h"
#include "platform/host.h"
#include "platform/platform.h"
#include "tools/fetch/fetch_program.h"

int main(int argc, char** argv) {
  platform::Host host(argc, argv);
  FetchOptions options;
  if (std::optional<std::string> problem = ReadFetchSwitches(host, &options)) {
    platform::ErrorWriteLine(host, "talvorn-fetch: " + *problem);
    return kExitConfiguration;
  }
  net::Door door;
  return RunFetch(host, options, door);
}
