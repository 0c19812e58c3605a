// The HID bus of the tests: every DIR/*.sock is a Ledger interface (sorted by name), served by
// the simulator (tests/device/server.mjs or serveDevice in a node test); its path is the socket's.
#pragma once

#include <string>

#include "hw/hid_bus.h"

namespace tarnovell::testing {

hw::HidBus simulator_bus(std::string dir);

}  // namespace tarnovell::testing
