// Showing a receive address of a single-key hardware account on the device that holds its key,
// so the user can compare it with the one the computer shows. The device derives the address
// itself; the comparison is the user's, between the two screens.
#pragma once

#include <cstdint>
#include <string>

#include "base/app_error.h"
#include "hw/devices.h"

namespace tarnovell::hw {

// Finds the device by the descriptor's fingerprint (device_for_descriptor), then one device call
// that has it show the receive address at the index and waits for the user's confirmation.
Result<void> show_address_on_device(const HwContext& hw, std::string descriptor,
                                    std::uint32_t index);

}  // namespace tarnovell::hw
