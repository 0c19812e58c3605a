// The unlocked session of the wallet domain: the main account and the accepted account list with
// their open wallets and labels, and the keys the session needs to rewrite that list. Opening it
// never fails on the account list: a list that cannot be trusted leaves the session usable with
// no accounts and a lock text saying why.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "base/app_error.h"
#include "base/secure.h"
#include "btc/network.h"
#include "engine/block_id.h"
#include "wallet/accounts/account.h"
#include "wallet/accounts/account_list_file.h"
#include "wallet/accounts/account_wallet.h"
#include "wallet/accounts/labels.h"
#include "wallet/vault/secret_store.h"
#include "wallet/vault/wallet_keys.h"

namespace tarnovell::wallet {

// (transaction id, block hash), both as hex text in display order.
using ProofKey = std::pair<std::string, std::string>;

struct UnlockedWallet {
  std::vector<Account> accounts;  // the accepted list in list order; empty while refused
  std::string active = "main";
  std::optional<std::string> lock_text;  // why the list was refused; no account may be added
  // An empty database was set aside at opening; that account is rebuilt by its next scan.
  std::optional<std::string> database_text;
  // Absent when the secret store could not be read at unlock: the list is then written
  // unanchored.
  std::optional<std::string> anchor_id;
  bool anchor_stored = false;  // the anchor item was found at unlock or has been stored since
  // The names of a refused list that the user may take over.
  std::optional<std::vector<std::string>> held_aside;
  std::optional<std::string> main_name;
  std::map<std::string, AccountWallet> wallets;          // by account id, "main" included
  std::map<std::string, LabelStore> labels;              // by account id, "main" included
  std::set<std::string> scanned;                         // accounts fully scanned in this session
  std::map<ProofKey, engine::ProofVerdict> proof_cache;  // proven and weak verdicts only
  OriginKey cosigner;
  SecretStore secrets;  // the store the session was opened with, for the list's anchor
  // Declared after everything that owns memory, so that it is destroyed, and wiped, first.
  SecureBytes mac_key;
  std::uint64_t generation = 0;  // of the list as accepted at unlock and as last written
  std::uint32_t fingerprint = 0;
  btc::Network network = btc::Network::Bitcoin;
};

// Opens the main account's database (its failure is the only failure), reads the account list
// and weighs it against its anchor in the secret store, and opens every accepted account; an
// account whose wallet does not open stays listed without one. `main_name` is the main account's
// name from the settings (absent = the default name). The session keeps the secret store.
Result<UnlockedWallet> load_unlocked_wallet(const std::filesystem::path& data_dir, WalletKeys keys,
                                            std::optional<std::string> main_name,
                                            const SecretStore& secrets);

// A copy of what writing the session's account list needs, for a write outside the session lock.
AccountListWriter account_list_writer(const UnlockedWallet& wallet);
// What a write changed (the generation, and the anchor id and whether its item exists) taken
// into the session.
void take_list_writer(UnlockedWallet& wallet, const AccountListWriter& writer);

// Makes sure the account's wallet and label store are open; an account whose wallet is open is
// left as it is. For a session no one else can reach yet (the unlock): a command opens with
// open_account_files without the session lock and then takes the result in.
Result<void> open_account_wallet(const std::filesystem::path& data_dir, UnlockedWallet& wallet,
                                 const Account& account);

// What opening an account's files needs of the session, copied under the session lock.
struct AccountFiles {
  std::filesystem::path data_dir;
  btc::Network network = btc::Network::Bitcoin;
  std::uint32_t fingerprint = 0;
};
AccountFiles account_files(const std::filesystem::path& data_dir, const UnlockedWallet& wallet);

// An account's wallet and labels opened from its files, not yet in a session.
struct OpenedAccount {
  AccountWallet wallet;
  LabelStore labels;
  std::optional<std::string> database_text;  // an empty database was set aside
};
// Opens (or on first use creates) the account's database and reads its labels; without the
// session lock, as it waits for the disk.
Result<OpenedAccount> open_account_files(const AccountFiles& files, const Account& account);
// Takes an opened account into the session, unless its wallet is open there already.
void take_opened_account(UnlockedWallet& wallet, OpenedAccount opened);

}  // namespace tarnovell::wallet
