// Generic-password items of the desktop's secret store (the Secret Service on Linux), named by
// service and account. A read keeps three outcomes apart: found, not found, and failure.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/expected.h"
#include "base/secure.h"

namespace tarnovell::platform {

// Why the store could not be used (no service running, locked, refused). Never holds item data.
struct KeychainError {
  std::string what;
};

// The item's data, nullopt when no such item exists, or a failure.
Expected<std::optional<SecureBytes>, KeychainError> keychain_read(std::string_view service,
                                                                  std::string_view account);

// Adds the item, or replaces its data when it exists.
Expected<void, KeychainError> keychain_set(std::string_view service, std::string_view account,
                                           std::span<const std::uint8_t> data);

// Removes the item: true when one was removed, false when there was none.
Expected<bool, KeychainError> keychain_delete(std::string_view service, std::string_view account);

}  // namespace tarnovell::platform
