#include "hw/device_error.h"

#include "base/messages.h"

namespace tarnovell::hw {

AppError device_error_text(const DeviceFailure& f) {
  switch (f.kind) {
    case DeviceFailure::Kind::NotFound:
      return AppError::message(msg::DeviceNotFound);
    case DeviceFailure::Kind::NotSigned:
      return AppError::message(msg::DeviceNotSigned);
    case DeviceFailure::Kind::Refused:
      return AppError::message(msg::DeviceRefused);
    case DeviceFailure::Kind::OtherNetwork:
      return AppError::message(msg::DeviceOtherNetwork);
    case DeviceFailure::Kind::Status:
    case DeviceFailure::Kind::Transport:
    case DeviceFailure::Kind::Unsupported:
      break;
  }
  return AppError::message(msg::DeviceError);
}

}  // namespace tarnovell::hw
