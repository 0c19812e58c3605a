// One open account's descriptor wallet with its database, as the unlocked session keeps it, and
// the file names and descriptor split that opening one needs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "base/app_error.h"
#include "btc/network.h"
#include "engine/wallet.h"
#include "wallet/accounts/account.h"
#include "wallet/accounts/account_store.h"
#include "wallet/accounts/kept_view_text.h"
#include "wallet/accounts/wallet_view_memo.h"

namespace tarnovell::wallet {

struct AccountWallet {
  engine::Wallet wallet;                // with its staged, not yet handed over changes
  std::shared_ptr<AccountStore> store;  // the account's database; shared with its writers
  Account account;                      // a copy; for "main" the row "Hauptkonto" of kind main
  // The vault spending path the send being prepared asked for; 0 when opened.
  std::uint64_t spend_path = 0;
  std::uint32_t fingerprint = 0;  // master fingerprint of the unlocked wallet
  // What the last wallet view worked out, for the next one; a cache, so views of a const
  // account wallet keep it up to date.
  mutable WalletViewMemo view_memo{};
  // The last view's text, answered again while nothing it was written from changed.
  mutable KeptViewText view_text{};
};

// A database of an existing account that is a zero-length file has lost its wallet (frozen coins,
// revealed indexes); opened, it would silently become a new one. Moves it and its journal aside to
// "<file>.empty-<seconds since 1970>" and returns that name; nullopt when the file is not empty
// or absent, or could not be moved (the open then fails or starts afresh as before).
std::optional<std::filesystem::path> set_aside_empty_database(const std::filesystem::path& db);

// "wallet-<network>.sqlite" for the id "main", "acct-<id>.sqlite" for any other account.
std::filesystem::path wallet_db_path(const std::filesystem::path& data_dir, btc::Network network,
                                     std::string_view account_id);

// The receive and change descriptors of an account's multipath descriptor, in this order.
Result<std::pair<std::string, std::string>> split_account_descriptor(std::string_view text);

// Opens (or on first use creates) the account's database and its wallet; the account is taken
// over by the result, which starts with spend_path 0.
Result<AccountWallet> open_wallet_db(const std::filesystem::path& path, std::string_view receive,
                                     std::string_view change, btc::Network network, Account account,
                                     std::uint32_t fingerprint);

// What writes an account's handed-over changes once the session lock is let go.
struct PendingSave {
  std::shared_ptr<AccountStore> store;
  Result<void> write() const;
};

// Holding the session lock: hands the wallet's staged changes to its database, to be written by
// the result after the lock is let go. Several commands' changes are written in the order they
// were handed over, by whichever write comes first.
[[nodiscard]] PendingSave hand_over(AccountWallet& account_wallet);

// Hands over and writes at once, for a caller that holds no session lock; on failure the
// changes stay queued for the next write.
Result<void> persist_wallet(AccountWallet& account_wallet);

// A wallet kept in memory only, with the engine's default look-ahead: for looking at an account's
// history (a scan) without giving it a database.
Result<engine::Wallet> in_memory_wallet(std::string_view receive, std::string_view change,
                                        btc::Network network);

}  // namespace tarnovell::wallet
