// The fingerprint prompt behind quick unlock: the reason shown, the wait, and the outcome as the
// commands see it (the biometry state, cancelled, or a message).
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>
#include <variant>
#include <vector>

#include "base/app_error.h"
#include "wallet/biometric_backend.h"

namespace tarnovell::wallet {

enum class TouchIdPurpose { Unlock, Enable };

inline constexpr std::chrono::seconds kTouchIdWait{120};

struct TouchIdCancelled {};
using TouchIdOutcome = std::variant<std::vector<std::uint8_t>, TouchIdCancelled, AppError>;

// "deine Wallet entsperren" / "unlock your wallet", and the texts for switching it on.
std::string_view touch_id_reason(TouchIdPurpose purpose, bool english);

// Runs one check (blocking, up to 120 s) and maps the outcome: a match gives the biometry state,
// a withdrawn or unanswered check gives cancelled, everything else a message.
TouchIdOutcome touch_id_evaluate(const BiometricBackend& backend, std::string_view reason);

}  // namespace tarnovell::wallet
