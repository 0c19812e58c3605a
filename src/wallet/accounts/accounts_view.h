// The reply of every account command: the main account and the listed accounts with their
// balances, the wallet's cosigner key, and the state of the account list; and the steps every
// command that creates an account ends with.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/app_error.h"
#include "base/json_fwd.h"
#include "btc/network.h"
#include "wallet/accounts/account.h"
#include "wallet/accounts/unlocked_wallet.h"

namespace tarnovell::wallet {

// At most this many accounts are listed besides the main account.
inline constexpr std::size_t kMaxListedAccounts = 20;

struct AccountRow {
  std::string id;
  std::string name;
  Kind kind;
  std::uint64_t balance = 0;  // sats: confirmed, unconfirmed and immature together
  friend bool operator==(const AccountRow&, const AccountRow&) = default;
};

struct AccountsView {
  std::string active;
  std::vector<AccountRow> accounts;  // the main account first, then the list in its order
  std::string cosigner_key;          // "[fingerprint/path]xpub"
  std::string cosigner_code;
  // The lock text of a refused list, else the note of a database set aside at opening.
  std::optional<std::string> error;
  std::optional<std::vector<std::string>> rollback;  // the names the user may take over
};

// {"active","accounts":[{"id","name","kind","balance"}…],"cosigner_key","cosigner_code",
// "error","rollback"}, null for what is absent.
Json accounts_view_json(const AccountsView& view);

// The main account as an account: named by the user's main_name when set; no descriptor.
Account main_account_row(const UnlockedWallet& wallet);

// Refused while the list is refused (the lock text and why nothing may be added) and once
// the list is full.
Result<void> check_can_add_account(const UnlockedWallet& wallet);

// Adding accounts in three steps, so that the session lock need not be held while the list is
// written: the new list (checked, nothing written), the list file (write_account_list, with the
// databases a new account must not inherit removed first), and the session taking the list.

// The list with the account appended. Refused while the list is refused or full, and for a
// descriptor text already listed.
Result<std::vector<Account>> list_with_account(const UnlockedWallet& wallet,
                                               const Account& account);
// The list with those of `found` whose descriptor is not listed yet, in their order, until it
// holds kMaxListedAccounts; the same size as the session's when nothing is new. Refused while
// the list is refused.
Result<std::vector<Account>> list_with_found(const UnlockedWallet& wallet,
                                             const std::vector<Account>& found);
// Deletes a database (and its journal) left under the id of an account of `accounts` that is
// neither `listed` yet nor open in `wallet`, so that no stale database is taken for a new
// account.
void remove_stale_databases(const std::filesystem::path& data_dir, const UnlockedWallet& wallet,
                            const std::vector<Account>& listed,
                            const std::vector<Account>& accounts);
// The same without the session, for a writer that let go of it: `listed` names every id to keep.
void remove_stale_databases(const std::filesystem::path& data_dir, btc::Network network,
                            const std::vector<Account>& listed,
                            const std::vector<Account>& accounts);
// The new account's database made and opened in the session before the list names it, after
// what an earlier attempt left under its id is removed: an account is listed only with its
// wallet, so a failure here ("Kein Speicherplatz mehr frei" on a full disk) lists nothing.
Result<void> create_account_wallet(const std::filesystem::path& data_dir, UnlockedWallet& wallet,
                                   const Account& account);
// The same in two halves, for a caller that lets the session go for the disk: the accounts whose
// databases stay (what the session lists, and `account` when it has it open), copied from the
// session; then, without it, the files made and opened, a failure leaving no file behind.
std::vector<Account> kept_databases(const UnlockedWallet& wallet, const Account& account);
Result<OpenedAccount> create_account_files(const AccountFiles& files,
                                           const std::vector<Account>& kept,
                                           const Account& account);
// The opened wallet of an account whose list was not written taken out of the session again.
void drop_account_wallet(UnlockedWallet& wallet, const Account& account);
// Deletes an account's database and its journal.
void remove_account_database(const std::filesystem::path& data_dir, btc::Network network,
                             std::string_view account_id);
// The written list taken into the session with the new account's wallet made by
// create_account_wallet, which becomes the active account.
AccountsView take_added_account(UnlockedWallet& wallet, std::vector<Account> accounts,
                                const Account& account);
// The written list taken into the session; opens every account's wallet (one that does not open
// stays listed without it). The active account stays.
AccountsView take_found_accounts(const std::filesystem::path& data_dir, UnlockedWallet& wallet,
                                 std::vector<Account> accounts);

// The three steps at once, for a caller that holds the session throughout.
Result<AccountsView> add_account(const std::filesystem::path& data_dir, UnlockedWallet& wallet,
                                 Account account);
Result<AccountsView> add_found_accounts(const std::filesystem::path& data_dir,
                                        UnlockedWallet& wallet, std::vector<Account> found);

// Accounts without an open wallet show a balance of 0.
AccountsView accounts_view(const UnlockedWallet& wallet);

}  // namespace tarnovell::wallet
