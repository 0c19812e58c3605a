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

// The key of a single-key account at `path` (m/84'/coin'/account'), checked in one device call:
// its version must be of `network` ("Schlüssel gehört zu einem anderen Netzwerk"), its depth and
// child number those of the path, and the device must take it as its own key at the path when
// asked, display off, for the account's first receive address ("Das Gerät hat keinen
// Konto-Schlüssel …" otherwise). A key of another path or coin type at the same depth passes the
// first checks; only the device can tell it from its own.
Result<DeviceKey> device_account_key(const HwContext& hw, std::string id, btc::DerivationPath path,
                                     btc::NetworkKind network);

}  // namespace tarnovell::hw
