#include "commands/accounts/account_addition.h"

#include "session/password_check.h"
#include "session/session.h"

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

  AccountAddition adding{lock_account_list(state), SessionLock(state.inner), nullptr};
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
  adding.wallet = nullptr;
  auto written = write_session_list(app.state, adding.inner, *accounts);
  if (!written) return fail(written.error());
  adding.wallet = *written;
  return wallet::take_added_account(app.state.data_dir, **written, std::move(*accounts), account);
}

}  // namespace tarnovell::commands
