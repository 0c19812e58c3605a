// The one table from a device failure to the text the user sees; the device's own description of
// a failure never reaches the user.
#pragma once

#include "base/app_error.h"
#include "hw/bitcoin_app.h"

namespace tarnovell::hw {

AppError device_error_text(const DeviceFailure& f);

// A device result as the application's result, failures through the table.
template <class T>
Result<T> through_device_errors(DeviceResult<T> r) {
  if (!r) return fail(device_error_text(r.error()));
  return std::move(*r);
}

}  // namespace tarnovell::hw
