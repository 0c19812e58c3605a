// Fingerprint checks as the wallet domain sees them: one blocking check with three outcomes. The
// shell hands in the system's reader (fprintd on Linux); tests script the outcomes.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string_view>
#include <variant>
#include <vector>

namespace tarnovell::wallet {

// A matching finger, with an opaque state that changes whenever enrolled fingers change.
struct BiometricMatch {
  std::vector<std::uint8_t> domain_state;
};
// The person or the system withdrew the check, or nobody answered in time.
struct BiometricCancelled {};
enum class BiometricFailure {
  NotAvailable,  // no reader, no enrolled finger, or the service does not answer
  Lockout,       // too many failed attempts
  Failed,        // no match, or the reader failed
};

using BiometricOutcome = std::variant<BiometricMatch, BiometricCancelled, BiometricFailure>;

struct BiometricBackend {
  // Asks for a finger and waits up to timeout; the reason tells the person why.
  std::function<BiometricOutcome(std::string_view reason, std::chrono::seconds timeout)> evaluate;
};

}  // namespace tarnovell::wallet
