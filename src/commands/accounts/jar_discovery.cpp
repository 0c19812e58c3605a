#include "commands/accounts/jar_discovery.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "base/messages.h"
#include "commands/accounts/account_list_write.h"
#include "commands/accounts/accounts_reply.h"
#include "engine/scan_request.h"
#include "net/chain/account_scan.h"
#include "net/tor/tor_control.h"
#include "net/transport/server_address.h"
#include "session/account_open.h"
#include "session/command_call.h"
#include "session/password_check.h"
#include "session/session.h"
#include "session/task_runtime.h"
#include "wallet/accounts/account_lists.h"
#include "wallet/accounts/account_wallet.h"
#include "wallet/accounts/accounts_view.h"
#include "wallet/accounts/single_key_account.h"
#include "wallet/vault/account_key.h"
#include "wallet/vault/wallet_keys.h"

namespace tarnovell::commands {
namespace {

// Whether the jar at the account's number has any transaction, judged by a wallet kept in memory
// over its receive and change descriptors; nothing of the scan is kept.
Result<bool> jar_is_used(AppContext& app, const std::string& url, const wallet::Account& jar,
                         btc::Network network) {
  auto descriptors = wallet::split_account_descriptor(jar.descriptor);
  if (!descriptors) return fail(descriptors.error());
  auto scratch = wallet::in_memory_wallet(descriptors->first, descriptors->second, network);
  if (!scratch) return fail(scratch.error());
  const auto request = engine::full_scan_request(*scratch);
  const auto seen_unix =
      static_cast<std::uint64_t>(std::max<std::int64_t>(app.state.services.clock.unix_now(), 0));
  auto update = app.runtime.run_blocking(
      [&] { return net::full_scan_account(url, app.net, request, seen_unix); });
  if (!update) return fail(update.error());
  if (auto applied = scratch->apply_update(*update); !applied) {
    if (applied.error().kind == engine::ErrorKind::CannotConnect)
      return fail_message(msg::ChainMismatch);
    return fail_message(msg::ServerUnreachable);
  }
  return !scratch->tx_graph().txs().empty();
}

Result<std::vector<wallet::Account>> search_jars(AppContext& app, const wallet::MasterKey& master,
                                                 const std::vector<std::uint32_t>& in_use,
                                                 const std::string& url, btc::Network network) {
  std::vector<wallet::Account> found;
  std::uint32_t unused_run = 0;
  for (std::uint32_t n = 1; n <= wallet::kLastAccountIndex; ++n) {
    if (std::find(in_use.begin(), in_use.end(), n) != in_use.end()) {
      unused_run = 0;
      continue;
    }
    auto xpub = wallet::account_xpub(master, n);
    if (!xpub) return fail(xpub.error());
    auto jar = wallet::build_jar_account("Topf " + std::to_string(n), n, master.fingerprint, *xpub,
                                         kFoundJarGoal, network);
    if (!jar) return fail(jar.error());
    auto used = jar_is_used(app, url, *jar, network);
    if (!used) return fail(used.error());
    if (*used) {
      found.push_back(std::move(*jar));
      unused_run = 0;
    } else if (++unused_run >= kJarSearchGap) {
      break;
    }
  }
  return found;
}

Result<wallet::AccountsView> discover(AppContext& app, const SecureString& password) {
  AppState& state = app.state;
  auto checked = check_password(app, password);
  if (!checked) return fail(checked.error());
  std::optional<wallet::MasterKey> master;
  {
    auto derived = app.runtime.run_blocking(
        [&] { return wallet::derive_master_key(checked->vault.secret, checked->vault.network); });
    checked->vault.secret = {};
    if (!derived) return fail(derived.error());
    master.emplace(std::move(*derived));
  }

  std::vector<std::uint32_t> in_use;
  std::string url;
  btc::Network network = btc::Network::Bitcoin;
  {
    auto inner = state.inner.lock();
    auto session = session_gate_since(*inner, state.services.clock, checked->epoch);
    if (!session) return fail(session.error());
    if ((*session)->lock_text) return fail_message(msg::AccountListLocked);
    in_use = wallet::used_account_indexes((*session)->accounts);
    network = (*session)->network;
    url = net::server_url(inner->settings.server, inner->settings.tor, network);
  }

  auto found = search_jars(app, *master, in_use, url, network);
  master.reset();  // the key is not needed past the search
  if (!found) return fail(found.error());

  auto list = lock_account_list(state);
  InnerLock inner(state.inner);
  auto session = session_gate_since(**inner, state.services.clock, checked->epoch);
  if (!session) return fail(session.error());
  auto accounts = wallet::list_with_found(**session, *found);
  if (!accounts) return fail(accounts.error());
  if (accounts->size() == (*session)->accounts.size()) return wallet::accounts_view(**session);
  auto written = write_session_list(state, inner, *accounts);
  if (!written) return fail(written.error());
  (*written)->accounts = *accounts;
  // A found jar whose wallet does not open stays listed without it.
  if (auto opened = open_account_wallets(state, inner, *accounts);
      !opened && opened.error().is_locked())
    return fail(opened.error());
  auto view = wallet::accounts_view(*(*inner)->wallet);
  inner.reset();
  if (app.write_widget) app.write_widget(state);
  return view;
}

}  // namespace

CommandReply discover_jars(AppContext& app, const Json& args) {
  CommandArgs a("discover_jars", args);
  auto password = a.secret("password");
  if (auto failed = a.failure()) return *failed;
  return accounts_view_response(discover(app, *password));
}

}  // namespace tarnovell::commands
