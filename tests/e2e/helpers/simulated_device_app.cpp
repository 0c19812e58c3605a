// The window program of the hardware-account window test: the real program whose HID bus is the
// simulated Ledgers served in $TARNOVELL_HW_SIMULATOR (tests/device). Only the tests build it.

#include <cstdio>
#include <cstdlib>

#include "app/program.h"
#include "device/sim_bus.h"

int main(int argc, char** argv) {
  const char* dir = std::getenv("TARNOVELL_HW_SIMULATOR");
  if (dir == nullptr || *dir == '\0') {
    std::fputs("TARNOVELL_HW_SIMULATOR names the simulated devices' socket directory\n", stderr);
    return 2;
  }
  return tarnovell::run_program(argc, argv, tarnovell::testing::simulator_bus(dir));
}
