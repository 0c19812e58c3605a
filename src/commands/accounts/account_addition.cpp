#include "commands/accounts/account_addition.h"

#include "session/account_open.h"
#include "session/password_check.h"
#include "session/session.h"
#include "session/task_runtime.h"

namespace tarnovell::commands {

Result<AccountAddition> begin_account_addition(AppContext& app, const SecureString& password,
                                               const VaultStep& with_vault) {
  AppState& state = app.state;
  auto checked = check_password(app, password);
  if (!checked) return fail(checked.error());
  if (with_vault) {
    auto done = app.runtime.run_blocking([&] { return with_vault(checked->vault); });
    if (!done) return fail(done.error());
  }
  checked->vault.secret = {};

  AccountAddition adding{lock_account_list(state), InnerLock(state.inner), nullptr};
  auto session = session_gate_since(**adding.inner, state.services.clock, checked->epoch);
  if (!session) return fail(session.error());
  if (auto ok = wallet::check_can_add_account(**session); !ok) return fail(ok.error());
  adding.wallet = *session;
  return adding;
}

Result<wallet::AccountsView> finish_account_addition(AppContext& app, AccountAddition& adding,
                                                     const wallet::Account& account) {
  auto accounts = wallet::list_with_account(*adding.wallet, account);
  if (!accounts) return fail(accounts.error());
  // The database first: a list that names the account never goes without its wallet, so a full
  // disk leaves nothing listed behind a failure and a retry adds no second account.
  adding.wallet = nullptr;
  if (auto created = create_account_wallet(app.state, adding.inner, account); !created)
    return fail(created.error());
  const btc::Network network = (*adding.inner)->wallet->network;
  const std::uint64_t epoch = (*adding.inner)->epoch;
  auto written = write_session_list(app.state, adding.inner, *accounts);
  // Not on disk: the database goes too, as an unlisted database beside no list at all would
  // refuse the next list read.
  if (!written && !written.error().is_locked()) {
    if ((*adding.inner)->epoch == epoch && (*adding.inner)->wallet)
      wallet::drop_account_wallet(*(*adding.inner)->wallet, account);
    wallet::remove_account_database(app.state.data_dir, network, account.id);
  }
  if (!written) return fail(written.error());
  adding.wallet = *written;
  return wallet::take_added_account(**written, std::move(*accounts), account);
}

}  // namespace tarnovell::commands
