// Fingerprint checks in place of Touch ID. On Linux the backend is fprintd over D-Bus, usable
// only where a reader with an enrolled finger exists.
#pragma once

#include "wallet/biometric_backend.h"

namespace tarnovell::platform {

using wallet::BiometricBackend;
using wallet::BiometricCancelled;
using wallet::BiometricFailure;
using wallet::BiometricMatch;
using wallet::BiometricOutcome;

// fprintd on the system bus (the default device, any enrolled finger of the current user).
BiometricBackend fprintd_backend();

}  // namespace tarnovell::platform
