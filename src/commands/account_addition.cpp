#include "commands/account_addition.h"

#include "commands/password_check.h"
#include "commands/session.h"
#include "wallet/accounts_view.h"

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

  auto inner = state.inner.lock();
  auto session = session_gate_since(*inner, state.services.clock, checked->epoch);
  if (!session) return fail(session.error());
  if (auto ok = wallet::check_can_add_account(**session); !ok) return fail(ok.error());
  return AccountAddition{std::move(inner), *session};
}

}  // namespace tarnovell::commands
