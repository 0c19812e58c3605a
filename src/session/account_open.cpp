#include "session/account_open.h"

#include <utility>

#include "wallet/accounts/accounts_view.h"
#include "wallet/accounts/unlocked_wallet.h"

namespace tarnovell {

Result<void> open_account_wallets(AppState& state, InnerLock& inner,
                                  const std::vector<wallet::Account>& accounts) {
  const wallet::UnlockedWallet& before = *(*inner)->wallet;
  std::vector<wallet::Account> missing;
  for (const auto& a : accounts)
    if (!before.wallets.contains(a.id)) missing.push_back(a);
  if (missing.empty()) return {};
  const wallet::AccountFiles files = wallet::account_files(state.data_dir, before);
  const std::uint64_t epoch = (*inner)->epoch;
  inner.reset();

  std::vector<Result<wallet::OpenedAccount>> opened;
  opened.reserve(missing.size());
  for (const auto& a : missing) opened.push_back(wallet::open_account_files(files, a));

  inner.emplace(state.inner);
  if ((*inner)->epoch != epoch || !(*inner)->wallet) return fail(AppError::locked());
  Result<void> first_failure;
  for (auto& o : opened) {
    if (o)
      wallet::take_opened_account(*(*inner)->wallet, std::move(*o));
    else if (first_failure)
      first_failure = fail(o.error());
  }
  return first_failure;
}

Result<void> create_account_wallet(AppState& state, InnerLock& inner,
                                   const wallet::Account& account) {
  const wallet::UnlockedWallet& before = *(*inner)->wallet;
  const wallet::AccountFiles files = wallet::account_files(state.data_dir, before);
  const std::vector<wallet::Account> kept = wallet::kept_databases(before, account);
  const std::uint64_t epoch = (*inner)->epoch;
  inner.reset();

  auto opened = wallet::create_account_files(files, kept, account);
  inner.emplace(state.inner);
  if (!opened) return fail(opened.error());
  if ((*inner)->epoch != epoch || !(*inner)->wallet) {
    // No list will name it: the new file goes again, closed first.
    inner.reset();
    opened = fail(AppError::locked());
    wallet::remove_account_database(files.data_dir, files.network, account.id);
    inner.emplace(state.inner);
    return fail(AppError::locked());
  }
  wallet::take_opened_account(*(*inner)->wallet, std::move(*opened));
  return {};
}

}  // namespace tarnovell
