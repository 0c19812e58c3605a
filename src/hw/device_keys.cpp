#include "hw/device_keys.h"

#include "hw/device_error.h"

namespace tarnovell::hw {

Result<DeviceKey> device_xpub(const HwContext& hw, std::string id, btc::DerivationPath path) {
  return run_device_call<DeviceKey>(
      hw.bus,
      [id = std::move(id), path = std::move(path)](const HidBus& bus) -> Result<DeviceKey> {
        auto handle = open_device(bus, id, std::nullopt);
        if (!handle) return fail(handle.error());
        auto fingerprint = through_device_errors(
            unplugged_as_not_found(*handle, get_master_fingerprint(handle->transport)));
        if (!fingerprint) return fail(fingerprint.error());
        auto xpub = through_device_errors(unplugged_as_not_found(
            *handle, get_extended_pubkey(handle->transport, path, handle->show_xpub)));
        if (!xpub) return fail(xpub.error());
        return DeviceKey{*fingerprint, std::move(*xpub)};
      },
      hw.deadline);
}

}  // namespace tarnovell::hw
