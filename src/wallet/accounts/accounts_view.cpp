#include "wallet/accounts/accounts_view.h"

#include <algorithm>
#include <system_error>

#include "base/messages.h"
#include "base/optional_json.h"
#include "wallet/accounts/account_json.h"
#include "wallet/accounts/account_list_file.h"
#include "wallet/vault/account_key.h"

namespace tarnovell::wallet {
namespace {

std::uint64_t balance_of(const UnlockedWallet& wallet, const std::string& id) {
  auto it = wallet.wallets.find(id);
  return it == wallet.wallets.end() ? 0 : it->second.wallet.balance().total();
}

AccountRow row_of(const UnlockedWallet& wallet, const Account& account) {
  return {account.id, account.name, account.kind, balance_of(wallet, account.id)};
}

// A database left under the id must not become the new account's; its journal goes with it, so
// that it cannot be rolled back onto the fresh file.
void remove_stale_database(const std::filesystem::path& db) {
  std::error_code ec;
  std::filesystem::remove(db, ec);
  std::filesystem::remove(db.string() + "-journal", ec);
}

}  // namespace

Json accounts_view_json(const AccountsView& view) {
  Json rows = Json::array();
  for (const auto& row : view.accounts) {
    Json r = Json::object();
    r["id"] = row.id;
    r["name"] = row.name;
    r["kind"] = kind_to_json(row.kind);
    r["balance"] = row.balance;
    rows.push_back(std::move(r));
  }
  Json j = Json::object();
  j["active"] = view.active;
  j["accounts"] = std::move(rows);
  j["cosigner_key"] = view.cosigner_key;
  j["cosigner_code"] = view.cosigner_code;
  j["error"] = or_null(view.error);
  j["rollback"] = or_null(view.rollback);
  return j;
}

Account main_account_row(const UnlockedWallet& wallet) {
  return {"main", wallet.main_name.value_or(std::string(msg::MainAccountName)), kind::Main{}, ""};
}

Result<void> check_can_add_account(const UnlockedWallet& wallet) {
  if (wallet.lock_text)
    return fail_message(*wallet.lock_text + std::string(msg::AccountsLockedSuffix));
  if (wallet.accounts.size() >= kMaxListedAccounts) return fail_message(msg::TooManyAccounts);
  return {};
}

Result<std::vector<Account>> list_with_account(const UnlockedWallet& wallet,
                                               const Account& account) {
  // Checked again here: the session may have changed since the command checked it (a device
  // prompt runs without the session lock), and writing over a refused list would lose it.
  if (auto allowed = check_can_add_account(wallet); !allowed) return fail(allowed.error());
  bool listed = std::any_of(wallet.accounts.begin(), wallet.accounts.end(),
                            [&](const Account& a) { return a.descriptor == account.descriptor; });
  if (listed) return fail_message(msg::AccountExists);
  auto accounts = wallet.accounts;
  accounts.push_back(account);
  return accounts;
}

Result<std::vector<Account>> list_with_found(const UnlockedWallet& wallet,
                                             const std::vector<Account>& found) {
  if (wallet.lock_text) return fail_message(msg::AccountListLocked);
  auto accounts = wallet.accounts;
  for (const auto& account : found) {
    if (accounts.size() >= kMaxListedAccounts) break;
    bool listed = std::any_of(accounts.begin(), accounts.end(),
                              [&](const Account& a) { return a.descriptor == account.descriptor; });
    if (!listed) accounts.push_back(account);
  }
  return accounts;
}

void remove_stale_databases(const std::filesystem::path& data_dir, btc::Network network,
                            const std::vector<Account>& listed,
                            const std::vector<Account>& accounts) {
  for (const auto& account : accounts) {
    bool known = std::any_of(listed.begin(), listed.end(),
                             [&](const Account& a) { return a.id == account.id; });
    if (!known) remove_stale_database(wallet_db_path(data_dir, network, account.id));
  }
}

void remove_stale_databases(const std::filesystem::path& data_dir, const UnlockedWallet& wallet,
                            const std::vector<Account>& listed,
                            const std::vector<Account>& accounts) {
  std::vector<Account> keep = listed;
  for (const auto& a : accounts)
    if (wallet.wallets.contains(a.id)) keep.push_back(a);
  remove_stale_databases(data_dir, wallet.network, keep, accounts);
}

std::vector<Account> kept_databases(const UnlockedWallet& wallet, const Account& account) {
  std::vector<Account> kept = wallet.accounts;
  if (wallet.wallets.contains(account.id)) kept.push_back(account);
  return kept;
}

Result<OpenedAccount> create_account_files(const AccountFiles& files,
                                           const std::vector<Account>& kept,
                                           const Account& account) {
  remove_stale_databases(files.data_dir, files.network, kept, {account});
  auto opened = open_account_files(files, account);
  // What a failed attempt left (an empty file on a full disk) is no database of the account.
  if (!opened) remove_stale_database(wallet_db_path(files.data_dir, files.network, account.id));
  return opened;
}

Result<void> create_account_wallet(const std::filesystem::path& data_dir, UnlockedWallet& wallet,
                                   const Account& account) {
  if (wallet.wallets.contains(account.id)) return {};
  auto opened = create_account_files(account_files(data_dir, wallet),
                                     kept_databases(wallet, account), account);
  if (!opened) return fail(opened.error());
  take_opened_account(wallet, std::move(*opened));
  return {};
}

void drop_account_wallet(UnlockedWallet& wallet, const Account& account) {
  wallet.wallets.erase(account.id);
  wallet.labels.erase(account.id);
}

void remove_account_database(const std::filesystem::path& data_dir, btc::Network network,
                             std::string_view account_id) {
  remove_stale_database(wallet_db_path(data_dir, network, account_id));
}

AccountsView take_added_account(UnlockedWallet& wallet, std::vector<Account> accounts,
                                const Account& account) {
  wallet.accounts = std::move(accounts);
  wallet.active = account.id;
  return accounts_view(wallet);
}

AccountsView take_found_accounts(const std::filesystem::path& data_dir, UnlockedWallet& wallet,
                                 std::vector<Account> accounts) {
  wallet.accounts = std::move(accounts);
  for (const auto& account : wallet.accounts) (void)open_account_wallet(data_dir, wallet, account);
  return accounts_view(wallet);
}

Result<AccountsView> add_account(const std::filesystem::path& data_dir, UnlockedWallet& wallet,
                                 Account account) {
  auto accounts = list_with_account(wallet, account);
  if (!accounts) return fail(accounts.error());
  if (auto created = create_account_wallet(data_dir, wallet, account); !created)
    return fail(created.error());
  auto writer = account_list_writer(wallet);
  auto written = write_account_list(data_dir, writer, *accounts);
  take_list_writer(wallet, writer);
  if (!written) {
    drop_account_wallet(wallet, account);
    remove_account_database(data_dir, wallet.network, account.id);
    return fail(written.error());
  }
  return take_added_account(wallet, std::move(*accounts), account);
}

Result<AccountsView> add_found_accounts(const std::filesystem::path& data_dir,
                                        UnlockedWallet& wallet, std::vector<Account> found) {
  auto accounts = list_with_found(wallet, found);
  if (!accounts) return fail(accounts.error());
  if (accounts->size() == wallet.accounts.size()) return accounts_view(wallet);
  remove_stale_databases(data_dir, wallet, wallet.accounts, *accounts);
  auto writer = account_list_writer(wallet);
  auto written = write_account_list(data_dir, writer, *accounts);
  take_list_writer(wallet, writer);
  if (!written) return fail(written.error());
  return take_found_accounts(data_dir, wallet, std::move(*accounts));
}

AccountsView accounts_view(const UnlockedWallet& wallet) {
  AccountsView view;
  view.active = wallet.active;
  view.accounts.push_back(row_of(wallet, main_account_row(wallet)));
  for (const auto& account : wallet.accounts) view.accounts.push_back(row_of(wallet, account));
  view.cosigner_key = format_key_origin(wallet.cosigner);
  view.cosigner_code = key_code(wallet.cosigner);
  view.error = wallet.lock_text ? wallet.lock_text : wallet.database_text;
  view.rollback = wallet.held_aside;
  return view;
}

}  // namespace tarnovell::wallet
