#include "wallet/touch_id.h"

#include "base/messages.h"

namespace tarnovell::wallet {

std::string_view touch_id_reason(TouchIdPurpose purpose, bool english) {
  if (purpose == TouchIdPurpose::Unlock)
    return english ? "unlock your wallet" : "deine Wallet entsperren";
  return english ? "turn on Touch ID for your wallet" : "Touch ID für deine Wallet einschalten";
}

TouchIdOutcome touch_id_evaluate(const BiometricBackend& backend, std::string_view reason) {
  BiometricOutcome out = backend.evaluate(reason, kTouchIdWait);
  if (auto* match = std::get_if<BiometricMatch>(&out)) {
    // An empty state cannot bind the file to the enrolled fingers.
    if (match->domain_state.empty()) return AppError::message(msg::TouchIdUnavailable);
    return std::move(match->domain_state);
  }
  if (std::holds_alternative<BiometricCancelled>(out)) return TouchIdCancelled{};
  switch (std::get<BiometricFailure>(out)) {
    case BiometricFailure::NotAvailable:
      return AppError::message(msg::TouchIdUnavailable);
    case BiometricFailure::Lockout:
      return AppError::message(msg::TouchIdLockout);
    case BiometricFailure::Failed:
      break;
  }
  return AppError::message(msg::TouchIdFailed);
}

}  // namespace tarnovell::wallet
