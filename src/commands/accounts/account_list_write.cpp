#include "commands/accounts/account_list_write.h"

#include "wallet/account_list_file.h"
#include "wallet/accounts_view.h"

namespace tarnovell::commands {

ListLock lock_account_list(AppState& state) {
  return ListLock(state.list_lock);
}

Result<wallet::UnlockedWallet*> write_session_list(AppState& state, SessionLock& inner,
                                                   const std::vector<wallet::Account>& accounts) {
  const std::uint64_t epoch = (*inner)->epoch;
  const wallet::UnlockedWallet& before = *(*inner)->wallet;
  auto writer = wallet::account_list_writer(before);
  const auto listed = before.accounts;
  inner.reset();

  wallet::remove_stale_databases(state.data_dir, writer.network, listed, accounts);
  auto written = wallet::write_account_list(state.data_dir, writer, accounts);

  inner.emplace(state.inner);
  if ((*inner)->epoch != epoch || !(*inner)->wallet) return fail(AppError::locked());
  wallet::UnlockedWallet& w = *(*inner)->wallet;
  wallet::take_list_writer(w, writer);
  if (!written) return fail(written.error());
  return &w;
}

}  // namespace tarnovell::commands
