// The desktop's secret store as the wallet domain sees it: generic-password items named by
// service and account. The shell hands in the real store (the Secret Service on Linux); tests
// hand in one in memory. A read keeps three outcomes apart: found, not found, and failure.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"
#include "base/secure.h"

namespace tarnovell::wallet {

// Why the store could not be used. Never holds item data. `absent`: no secret store is running
// (nothing answers for it), as opposed to a store that refused, or whose prompt was cancelled.
struct SecretStoreError {
  std::string what;
  bool absent = false;
};

struct SecretStore {
  // The item's data, nullopt when no such item exists, or a failure.
  std::function<Expected<std::optional<SecureBytes>, SecretStoreError>(std::string_view service,
                                                                       std::string_view account)>
      read;
  // Adds the item, or replaces its data when it exists.
  std::function<Expected<void, SecretStoreError>(std::string_view service, std::string_view account,
                                                 std::span<const std::uint8_t> data)>
      store;
  // Removes the item: true when one was removed, false when there was none.
  std::function<Expected<bool, SecretStoreError>(std::string_view service,
                                                 std::string_view account)>
      remove;
  // The accounts of every item of the service (the items a crash may have left included).
  std::function<Expected<std::vector<std::string>, SecretStoreError>(std::string_view service)>
      accounts;
};

}  // namespace tarnovell::wallet
