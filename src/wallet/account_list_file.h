// The account list file: the accounts the user added, per network, authenticated with an HMAC
// under the account-list MAC key and carrying a generation counter that a secret-store item (the
// anchor) mirrors, so that an older, validly authenticated copy cannot be put back unnoticed.
// What to do after a refused or suspicious read is the unlocking code's decision, not this one's.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_error.h"
#include "base/expected.h"
#include "btc/network.h"
#include "wallet/account.h"
#include "wallet/secret_store.h"

namespace tarnovell::wallet {

// Secret-store service of the anchor items; the item's account is the anchor id.
inline constexpr std::string_view kAnchorService = "io.tarnovell.wallet.accounts";

struct AccountListRead {
  std::vector<Account> accounts;
  std::uint64_t generation = 0;
  bool anchored = false;
  bool present = false;  // a list file existed
};

// The version-2 part of the MAC input.
struct AccountListStamp {
  std::uint64_t generation = 0;
  bool anchored = false;
};

// What writing reads from the unlocked wallet, and the one thing it sets on it. The session
// passes its own fields: {w.network, w.mac_key, w.anchor_id, w.generation}.
struct AccountListOwner {
  btc::Network network;
  std::span<const std::uint8_t> mac_key;      // the 32-byte account-list MAC key
  std::optional<std::string_view> anchor_id;  // absent when the secret store could not be read
  std::uint64_t& generation;   // read; set to the written generation once the file is written
  const SecretStore& secrets;  // where the anchor item lives
};

// <data_dir>/accounts-<network name>.json
std::filesystem::path account_list_path(const std::filesystem::path& data_dir,
                                        btc::Network network);

// HMAC-SHA256 over the network name, for version 2 "|v2|" + generation (8 bytes little-endian)
// + anchored (one byte 0/1), then the compact JSON of the accounts. The accounts are written
// anew, so spacing, key order and unknown keys of a file never change the MAC.
std::array<std::uint8_t, 32> account_list_mac(std::span<const std::uint8_t> mac_key,
                                              std::string_view network_name,
                                              const std::optional<AccountListStamp>& stamp,
                                              const std::vector<Account>& accounts);

// First 16 bytes of SHA-256(anchor tag || MAC key || network name), as 32 lower-case hex digits.
std::string account_list_anchor_id(std::span<const std::uint8_t> mac_key, btc::Network network);

// A missing file is an empty, not present list. An unreadable or non-UTF-8 file is the file
// error (Io); an unparseable one "Kontenliste ist beschädigt"; a wrong version, a version 1 with
// a generation or the anchored flag, a wrong network, a bad MAC text or a MAC that does not match
// "Kontenliste wurde außerhalb von Tarnovell verändert – …".
Result<AccountListRead> read_account_list(const std::filesystem::path& path,
                                          std::span<const std::uint8_t> mac_key,
                                          btc::Network network);

// Writes accounts as the next generation (the owner's plus one, staying at the largest value),
// version 2, anchored exactly when the owner knows its anchor id. On a failed write nothing is
// changed and the error returned. Then the owner's generation is set and, with an anchor id, the
// anchor item is moved to it; a failure of that is ignored (the next unlock moves it up).
// The owner's account list itself is left to the caller.
Result<void> write_account_list(const std::filesystem::path& data_dir,
                                const AccountListOwner& owner,
                                const std::vector<Account>& accounts);

// The anchor item: its generation, nullopt when there is no item, or the store's failure.
Expected<std::optional<std::uint64_t>, SecretStoreError> read_account_list_anchor(
    const SecretStore& secrets, std::string_view anchor_id);
// Adds or replaces the anchor item with the generation in decimal.
Expected<void, SecretStoreError> write_account_list_anchor(const SecretStore& secrets,
                                                           std::string_view anchor_id,
                                                           std::uint64_t generation);

// An anchor value: decimal digits with an optional leading "+", nothing else, no overflow;
// any other value counts as the largest generation, so it can only refuse older lists.
std::uint64_t parse_anchor_generation(std::span<const std::uint8_t> value);

}  // namespace tarnovell::wallet
