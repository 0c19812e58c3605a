// Signing a send of a single-key hardware account on the device that holds its key: the device
// signs a copy of the PSBT, and only the signatures it returns are entered into the caller's.
#pragma once

#include <string>

#include "base/app_error.h"
#include "btc/psbt.h"
#include "hw/devices.h"

namespace tarnovell::hw {

// Finds the device by the descriptor's fingerprint, has it sign a copy in one device call, then
// enters each returned signature into the caller's input at the same position (replacing one of
// the same key). On failure the caller's PSBT is untouched; a signature for an input the PSBT
// does not have is "Das Gerät hat nicht signiert".
Result<void> sign_on_device(const HwContext& hw, std::string descriptor, btc::Psbt& psbt);

}  // namespace tarnovell::hw
