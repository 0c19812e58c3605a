#include "wallet/accounts/unlocked_wallet.h"

#include <algorithm>
#include <system_error>

#include "base/messages.h"
#include "base/text_fill.h"
#include "wallet/accounts/account_list_file.h"

namespace tarnovell::wallet {
namespace {

constexpr std::string_view kMainId = "main";

// The anchor as the secret store gave it: a generation, no item, or a store that could not be
// asked.
struct AnchorRead {
  bool known = false;
  std::optional<std::uint64_t> generation;
};

AnchorRead read_anchor(const SecretStore& secrets, const std::string& anchor_id) {
  auto r = read_account_list_anchor(secrets, anchor_id);
  if (!r) return {};
  return {true, *r};
}

// Shared accounts leave "acct-" databases behind; their presence without a list means the list
// was removed, not that there never was one.
bool has_account_databases(const std::filesystem::path& data_dir) {
  std::error_code ec;
  std::filesystem::directory_iterator it(data_dir, ec), end;
  for (; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().string().starts_with("acct-")) return true;
  }
  return false;
}

std::vector<std::string> names_of(const std::vector<Account>& accounts) {
  std::vector<std::string> names;
  names.reserve(accounts.size());
  for (const auto& a : accounts) names.push_back(a.name);
  return names;
}

// The session's side of the list after weighing the file against its anchor.
struct ListDecision {
  std::vector<Account> accounts;
  std::uint64_t generation = 0;
  std::optional<std::string> lock_text;
  std::optional<std::vector<std::string>> held_aside;
  bool rewrite = false;
};

ListDecision accept(std::vector<Account> accounts, std::uint64_t generation, bool rewrite = false) {
  return {std::move(accounts), generation, std::nullopt, std::nullopt, rewrite};
}

ListDecision refuse(std::string text, std::uint64_t generation,
                    std::optional<std::vector<std::string>> held_aside = std::nullopt) {
  return {{}, generation, std::move(text), std::move(held_aside), false};
}

ListDecision decide_list(const std::filesystem::path& data_dir, Result<AccountListRead> read,
                         const AnchorRead& anchor) {
  if (!read) return refuse(read.error().display(), 0);
  if (!read->present && has_account_databases(data_dir))
    return refuse(std::string(msg::AccountListMissing), 0);
  const auto g = read->generation;
  if (!anchor.known) return accept(std::move(read->accounts), g);
  if (!anchor.generation) {
    if (read->anchored)
      return refuse(std::string(msg::AccountListAnchorMissing), g, names_of(read->accounts));
    return accept(std::move(read->accounts), g);
  }
  const auto a = *anchor.generation;
  if (read->present && g < a)
    return refuse(std::string(msg::AccountListRolledBack), a, names_of(read->accounts));
  return accept(std::move(read->accounts), std::max(g, a), a < g);
}

// The database of an existing account, an empty one set aside first and the session told.
Result<AccountWallet> open_existing_wallet_db(const std::filesystem::path& db,
                                              std::string_view receive, std::string_view change,
                                              btc::Network network, Account account,
                                              std::uint32_t fingerprint,
                                              std::optional<std::string>& database_text) {
  if (auto aside = set_aside_empty_database(db))
    database_text = fill_text(msg::WalletDbSetAside, "", aside->filename().string());
  return open_wallet_db(db, receive, change, network, std::move(account), fingerprint);
}

}  // namespace

Result<UnlockedWallet> load_unlocked_wallet(const std::filesystem::path& data_dir, WalletKeys keys,
                                            std::optional<std::string> main_name,
                                            const SecretStore& secrets) {
  const auto network = keys.network;
  std::optional<std::string> database_text;
  auto main = open_existing_wallet_db(
      wallet_db_path(data_dir, network, kMainId), keys.external, keys.internal, network,
      Account{std::string(kMainId), std::string(msg::MainAccountName), kind::Main{}, ""},
      keys.fingerprint, database_text);
  if (!main) return fail(main.error());

  std::optional<std::string> anchor_id = account_list_anchor_id(keys.mac_key.span(), network);
  auto read = read_account_list(account_list_path(data_dir, network), keys.mac_key.span(), network);
  auto anchor = read_anchor(secrets, *anchor_id);
  if (!anchor.known) anchor_id.reset();
  auto decision = decide_list(data_dir, std::move(read), anchor);

  UnlockedWallet w;
  w.accounts = std::move(decision.accounts);
  w.lock_text = std::move(decision.lock_text);
  w.database_text = std::move(database_text);
  w.anchor_id = std::move(anchor_id);
  w.anchor_stored = anchor.generation.has_value();
  w.held_aside = std::move(decision.held_aside);
  w.main_name = std::move(main_name);
  w.wallets.emplace(kMainId, std::move(*main));
  w.labels.emplace(kMainId, read_labels_file(labels_path(data_dir, network, kMainId)));
  w.cosigner = std::move(keys.cosigner);
  w.secrets = secrets;
  w.mac_key = std::move(keys.mac_key);
  w.generation = decision.generation;
  w.fingerprint = keys.fingerprint;
  w.network = network;

  // An anchor behind the list (a crash between writing the file and moving the anchor) is moved
  // up by writing the list once more; if that fails, the next unlock tries again.
  if (decision.rewrite) {
    auto writer = account_list_writer(w);
    (void)write_account_list(data_dir, writer, w.accounts);
    take_list_writer(w, writer);
  }

  for (const auto& account : w.accounts) (void)open_account_wallet(data_dir, w, account);
  return w;
}

AccountListWriter account_list_writer(const UnlockedWallet& wallet) {
  return {wallet.network,       wallet.mac_key.clone(), wallet.anchor_id,
          wallet.anchor_stored, wallet.generation,      wallet.secrets};
}

void take_list_writer(UnlockedWallet& wallet, const AccountListWriter& writer) {
  wallet.generation = writer.generation;
  wallet.anchor_id = writer.anchor_id;
  wallet.anchor_stored = writer.anchor_stored;
}

Result<void> open_account_wallet(const std::filesystem::path& data_dir, UnlockedWallet& wallet,
                                 const Account& account) {
  if (wallet.wallets.contains(account.id)) return {};
  auto opened = open_account_files(account_files(data_dir, wallet), account);
  if (!opened) return fail(opened.error());
  take_opened_account(wallet, std::move(*opened));
  return {};
}

AccountFiles account_files(const std::filesystem::path& data_dir, const UnlockedWallet& wallet) {
  return {data_dir, wallet.network, wallet.fingerprint};
}

Result<OpenedAccount> open_account_files(const AccountFiles& files, const Account& account) {
  auto descriptors = split_account_descriptor(account.descriptor);
  if (!descriptors) return fail(descriptors.error());
  std::optional<std::string> database_text;
  auto opened = open_existing_wallet_db(wallet_db_path(files.data_dir, files.network, account.id),
                                        descriptors->first, descriptors->second, files.network,
                                        account, files.fingerprint, database_text);
  if (!opened) return fail(opened.error());
  return OpenedAccount{std::move(*opened),
                       read_labels_file(labels_path(files.data_dir, files.network, account.id)),
                       std::move(database_text)};
}

void take_opened_account(UnlockedWallet& wallet, OpenedAccount opened) {
  const std::string id = opened.wallet.account.id;
  if (wallet.wallets.contains(id)) return;
  if (opened.database_text) wallet.database_text = std::move(opened.database_text);
  wallet.wallets.emplace(id, std::move(opened.wallet));
  wallet.labels.insert_or_assign(id, std::move(opened.labels));
}

}  // namespace tarnovell::wallet
