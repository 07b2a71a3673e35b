// Talvorn: the unattended FAQ intake and packaging run.
#include "driver/driver.h"
#include "platform/host.h"
#include "platform/platform.h"

int main(int argc, char** argv) {
  platform::Host host(argc, argv);
  RunTalvorn(host);
}
