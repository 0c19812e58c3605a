#include "commands/coins/session_view.h"

#include "wallet/accounts/accounts_view.h"
#include "wallet/view/wallet_view_json.h"

namespace tarnovell::commands {

std::optional<wallet::Account> find_account(const wallet::UnlockedWallet& session,
                                            std::string_view account_id) {
  if (account_id == "main") return wallet::main_account_row(session);
  for (const auto& a : session.accounts)
    if (a.id == account_id) return a;
  return std::nullopt;
}

namespace {

struct ShownAccount {
  const wallet::AccountWallet& wallet;
  const wallet::LabelStore& labels;
  wallet::Account account;
};

Result<ShownAccount> shown_account(const wallet::UnlockedWallet& session,
                                   std::string_view account_id) {
  const std::string id(account_id);
  auto w = session.wallets.find(id);
  auto l = session.labels.find(id);
  if (w == session.wallets.end() || l == session.labels.end()) return fail(AppError::locked());
  std::optional<wallet::Account> account = find_account(session, account_id);
  return ShownAccount{w->second, l->second, account ? *account : w->second.account};
}

}  // namespace

Result<wallet::WalletView> build_wallet_view(const wallet::UnlockedWallet& session,
                                             std::string_view account_id) {
  auto shown = shown_account(session, account_id);
  if (!shown) return fail(shown.error());
  return build_wallet_view(shown->wallet, shown->labels, shown->account, session.fingerprint);
}

Result<std::shared_ptr<const std::string>> wallet_view_text(const wallet::UnlockedWallet& session,
                                                            std::string_view account_id) {
  auto shown = shown_account(session, account_id);
  if (!shown) return fail(shown.error());
  return wallet::kept_wallet_view_text(shown->wallet, shown->labels, shown->account,
                                       session.fingerprint);
}

}  // namespace tarnovell::commands
