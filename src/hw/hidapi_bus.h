// The machine's USB HID bus through hidapi (hidraw backend). Enumerates Ledger's vendor id only;
// the interface filter (hid_bus.h) then keeps the Bitcoin app's interfaces.
#pragma once

#include "hw/hid_bus.h"

namespace tarnovell::hw {

HidBus hidapi_bus();

}  // namespace tarnovell::hw
