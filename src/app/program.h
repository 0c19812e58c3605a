// The window program's run: the desktop's configuration and the routes of its events into the
// core. The product passes the system's HID bus; a test variant passes its simulated devices.
#pragma once

#include "hw/hid_bus.h"

namespace tarnovell {

int run_program(int argc, char** argv, hw::HidBus bus);

}  // namespace tarnovell
