// A device's public side: its master key fingerprint (read by its own request) and the extended
// public key at a path, as the device returns it (its version says main or test network; the
// callers check network and depth).
#pragma once

#include <cstdint>
#include <string>

#include "base/app_error.h"
#include "btc/bip32.h"
#include "hw/devices.h"

namespace tarnovell::hw {

struct DeviceKey {
  std::uint32_t fingerprint = 0;
  btc::ExtendedPublicKey xpub;
};

// One device call: open the device, ask its fingerprint, then the key with display off.
Result<DeviceKey> device_xpub(const HwContext& hw, std::string id, btc::DerivationPath path);

}  // namespace tarnovell::hw
