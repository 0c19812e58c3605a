#include "wallet/accounts/account_wallet.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>

#include <optional>

#include "base/messages.h"
#include "btc/descriptor.h"
#include "engine/descriptor_keychain.h"
#include "engine/persisted_wallet.h"

namespace tarnovell::wallet {

namespace {

constexpr std::string_view kMainAccountId = "main";
// Derived scripts kept ahead of the last revealed index in an account's database.
constexpr std::uint32_t kDbLookahead = 25;

// The engine's keychain over one single-path descriptor text: its scripts, input weight and
// the PSBT records signers need.
std::optional<engine::KeychainDescriptor> keychain_of(std::string_view text) {
  auto d = btc::parse_descriptor(text);
  if (!d) return std::nullopt;
  auto k = engine::descriptor_keychain(*d);
  if (!k) return std::nullopt;
  return std::move(*k);
}

std::optional<engine::WalletParams> wallet_params(std::string_view receive, std::string_view change,
                                                  btc::Network network, std::uint32_t lookahead) {
  auto external = keychain_of(receive);
  auto internal = keychain_of(change);
  if (!external || !internal) return std::nullopt;
  return engine::WalletParams{std::move(*external), std::move(*internal), network, lookahead};
}

// The engine's diagnostics stay out of the user's sight; only the kind picks the text.
std::string_view open_failure_text(engine::ErrorKind kind) {
  switch (kind) {
    case engine::ErrorKind::Mismatch:
      return msg::WalletDbMismatch;
    case engine::ErrorKind::CannotCreate:
      return msg::WalletNotCreated;
    case engine::ErrorKind::DiskFull:
      return msg::DiskFull;
    default:
      return msg::WalletDbOpenFailed;
  }
}

}  // namespace

std::optional<std::filesystem::path> set_aside_empty_database(const std::filesystem::path& db) {
  struct stat st;
  if (::lstat(db.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_size != 0) return std::nullopt;
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::system_clock::now().time_since_epoch())
                           .count();
  std::filesystem::path aside = db.string() + ".empty-" + std::to_string(seconds);
  // Never over an earlier one.
  for (int n = 2; ::access(aside.c_str(), F_OK) == 0; ++n)
    aside = db.string() + ".empty-" + std::to_string(seconds) + "-" + std::to_string(n);
  if (::rename(db.c_str(), aside.c_str()) != 0) return std::nullopt;
  // A journal left beside it would be rolled back onto the new file.
  const std::string journal = db.string() + "-journal";
  if (::access(journal.c_str(), F_OK) == 0)
    (void)::rename(journal.c_str(), (aside.string() + "-journal").c_str());
  return aside;
}

std::filesystem::path wallet_db_path(const std::filesystem::path& data_dir, btc::Network network,
                                     std::string_view account_id) {
  if (account_id == kMainAccountId)
    return data_dir / ("wallet-" + std::string(btc::network_name(network)) + ".sqlite");
  return data_dir / ("acct-" + std::string(account_id) + ".sqlite");
}

Result<std::pair<std::string, std::string>> split_account_descriptor(std::string_view text) {
  auto d = btc::parse_descriptor(text);
  if (!d) return fail_message(msg::DescriptorInvalid);
  auto paths = btc::split_multipath(*d);
  if (!paths) return fail_message(msg::DescriptorInvalid);
  if (paths->size() != 2) return fail_message(msg::DescriptorNeedsTwoPaths);
  return std::pair{btc::to_string((*paths)[0]), btc::to_string((*paths)[1])};
}

Result<AccountWallet> open_wallet_db(const std::filesystem::path& path, std::string_view receive,
                                     std::string_view change, btc::Network network, Account account,
                                     std::uint32_t fingerprint) {
  // Descriptors the engine cannot derive from can never make a wallet.
  auto params = wallet_params(receive, change, network, kDbLookahead);
  if (!params) return fail_message(msg::WalletNotCreated);
  auto opened = engine::open_persisted_wallet(path.string(), std::move(*params));
  if (!opened) return fail_message(open_failure_text(opened.error().kind));
  return AccountWallet{std::move(opened->wallet),
                       std::make_shared<AccountStore>(std::move(opened->store)), std::move(account),
                       0, fingerprint};
}

Result<void> PendingSave::write() const {
  if (!store) return {};
  return store->write_queued();
}

PendingSave hand_over(AccountWallet& account_wallet) {
  if (!account_wallet.wallet.staged().empty())
    account_wallet.store->queue(account_wallet.wallet.take_staged());
  return PendingSave{account_wallet.store};
}

Result<void> persist_wallet(AccountWallet& account_wallet) {
  return hand_over(account_wallet).write();
}

Result<engine::Wallet> in_memory_wallet(std::string_view receive, std::string_view change,
                                        btc::Network network) {
  auto params = wallet_params(receive, change, network, engine::kDefaultLookahead);
  if (!params) return fail_message(msg::WalletNotCreated);
  auto w = engine::Wallet::create(std::move(*params));
  if (!w) return fail_message(msg::WalletNotCreated);
  return std::move(*w);
}

}  // namespace tarnovell::wallet
