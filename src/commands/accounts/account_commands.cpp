#include "commands/accounts/account_commands.h"

#include <algorithm>

#include "base/messages.h"
#include "commands/accounts/account_addition.h"
#include "commands/accounts/account_list_write.h"
#include "commands/accounts/accounts_reply.h"
#include "session/app_context.h"
#include "session/command_call.h"
#include "session/session.h"
#include "session/settings_change.h"
#include "wallet/accounts/account_lists.h"
#include "wallet/accounts/accounts_view.h"
#include "wallet/accounts/single_key_account.h"
#include "wallet/checks/text_checks.h"
#include "wallet/vault/account_key.h"
#include "wallet/vault/wallet_keys.h"

namespace tarnovell::commands {
namespace {

using wallet::AccountsView;
using wallet::UnlockedWallet;

// The listed account's new record, written to the list file first (without `inner`) and then
// taken into the session (the open wallet keeps a copy of its account, which follows).
Result<AccountsView> replace_listed_account(AppState& state, InnerLock& inner,
                                            const wallet::Account& changed) {
  auto accounts = (*inner)->wallet->accounts;
  auto it = std::find_if(accounts.begin(), accounts.end(),
                         [&](const wallet::Account& a) { return a.id == changed.id; });
  *it = changed;
  auto written = write_session_list(state, inner, accounts);
  if (!written) return fail(written.error());
  UnlockedWallet& w = **written;
  w.accounts = std::move(accounts);
  if (auto* aw = find_account_wallet(w, changed.id)) aw->account = changed;
  return wallet::accounts_view(w);
}

// The listed account with the id, for a change; the refused list and an unknown id are refused.
Result<wallet::Account> listed_account(const UnlockedWallet& w, std::string_view id) {
  if (w.lock_text) return fail_message(msg::AccountListLocked);
  auto it = std::find_if(w.accounts.begin(), w.accounts.end(),
                         [&](const wallet::Account& a) { return a.id == id; });
  if (it == w.accounts.end()) return fail_message(msg::AccountNotFound);
  return *it;
}

// One change to a listed account, written to the list: the list lock before the session's, the
// edit refused (nothing written) when it fails.
template <class Edit>
CommandReply edit_listed_account(AppContext& app, std::string_view id, Edit&& edit) {
  AppState& state = app.state;
  auto list = lock_account_list(state);
  InnerLock inner(state.inner);
  auto session = session_gate(**inner, state.services.clock, true);
  if (!session) return CommandReply::failure(session.error());
  auto account = listed_account(**session, id);
  if (!account) return CommandReply::failure(account.error());
  if (Result<void> edited = edit(*account); !edited) return CommandReply::failure(edited.error());
  auto view = replace_listed_account(state, inner, *account);
  inner.reset();
  if (view && app.write_widget) app.write_widget(state);
  return accounts_view_response(view);
}

// A standard account (no goal) or a jar at the lowest free number, after the password.
Result<AccountsView> add_single_key(AppContext& app, std::string_view name,
                                    std::optional<std::uint64_t> goal,
                                    const SecureString& password) {
  std::optional<wallet::MasterKey> master;
  auto adding =
      begin_account_addition(app, password, [&](const wallet::OpenedVault& vault) -> Result<void> {
        auto derived = wallet::derive_master_key(vault.secret, vault.network);
        if (!derived) return fail(derived.error());
        master.emplace(std::move(*derived));
        return {};
      });
  if (!adding) return fail(adding.error());
  UnlockedWallet& w = *adding->wallet;
  auto index = wallet::next_account_index(w.accounts);
  if (!index) return fail(index.error());
  auto xpub = wallet::account_xpub(*master, *index);
  if (!xpub) return fail(xpub.error());
  auto account =
      goal ? wallet::build_jar_account(name, *index, master->fingerprint, *xpub, *goal, w.network)
           : wallet::build_single_key_account(name, wallet::kind::Standard{*index},
                                              master->fingerprint, *xpub, w.network);
  if (!account) return fail(account.error());
  auto view = finish_account_addition(app, *adding, *account);
  adding->inner.reset();
  if (view && goal && app.write_widget) app.write_widget(app.state);
  return view;
}

}  // namespace

CommandReply set_jar_goal(AppContext& app, const Json& args) {
  CommandArgs a("set_jar_goal", args);
  auto id = a.text("id");
  auto goal = a.unsigned64("goal");
  if (auto failed = a.failure()) return *failed;
  if (auto ok = wallet::check_jar_goal(*goal); !ok) return CommandReply::failure(ok.error());

  return edit_listed_account(app, *id, [&](wallet::Account& account) -> Result<void> {
    auto* jar = std::get_if<wallet::kind::Jar>(&account.kind);
    if (!jar) return fail_message(msg::NotAJar);
    jar->goal = *goal;
    return {};
  });
}

CommandReply rename_account(AppContext& app, const Json& args) {
  CommandArgs a("rename_account", args);
  auto id = a.text("id");
  auto name = a.text("name");
  if (auto failed = a.failure()) return *failed;
  auto clean = wallet::validate_account_name(*name);
  if (!clean) return CommandReply::failure(clean.error());

  AppState& state = app.state;
  if (*id == "main") {
    // The main account's name is a setting: saved first, kept even when the gate then refuses.
    auto saved = change_settings(state, [&](Settings& s) { s.main_name = *clean; });
    if (!saved) return CommandReply::failure(saved.error());
    auto inner = state.inner.lock();
    auto session = session_gate(*inner, state.services.clock, true);
    if (!session) return CommandReply::failure(session.error());
    (*session)->main_name = *clean;
    return accounts_view_response(wallet::accounts_view(**session));
  }

  return edit_listed_account(app, *id, [&](wallet::Account& account) -> Result<void> {
    account.name = std::move(*clean);
    return {};
  });
}

CommandReply create_standard(AppContext& app, const Json& args) {
  CommandArgs a("create_standard", args);
  auto name = a.text("name");
  auto password = a.secret("password");
  if (auto failed = a.failure()) return *failed;
  return accounts_view_response(add_single_key(app, *name, std::nullopt, *password));
}

CommandReply create_jar(AppContext& app, const Json& args) {
  CommandArgs a("create_jar", args);
  auto name = a.text("name");
  auto goal = a.unsigned64("goal");
  auto password = a.secret("password");
  if (auto failed = a.failure()) return *failed;
  return accounts_view_response(add_single_key(app, *name, *goal, *password));
}

}  // namespace tarnovell::commands
