#include "commands/coins/sync_commands.h"

#include <algorithm>
#include <memory>
#include <variant>

#include "base/messages.h"
#include "commands/coins/session_view.h"
#include "commands/coins/view_commands.h"
#include "engine/scan_request.h"
#include "net/chain/account_scan.h"
#include "net/tor/tor_control.h"
#include "net/transport/server_address.h"
#include "session/account_open.h"
#include "session/app_context.h"
#include "session/command_call.h"
#include "session/session.h"
#include "session/task_runtime.h"

namespace tarnovell::commands {
namespace {

// How often a synchronisation fetches again when the server keeps changing under it.
constexpr int kSyncAttempts = 3;

// What a synchronisation takes out of the session before it lets go of `inner`.
struct SyncPlan {
  bool full = false;
  std::string url;
  std::uint64_t epoch = 0;
  std::uint64_t server_generation = 0;
  // Unix seconds of the session's clock, stamped on unconfirmed transactions the scan finds.
  std::uint64_t seen_unix = 0;
  std::variant<engine::FullScanRequest, engine::SyncRequest> request;
  net::KnownTxs known;
  // What the server listed for each script at the last scan or sync of this account.
  std::shared_ptr<const net::SeenScripts> seen;
};

SyncPlan plan_for(const AppInner& inner, const wallet::UnlockedWallet& session,
                  const wallet::AccountWallet& aw, const std::string& id) {
  SyncPlan plan;
  plan.full = !session.scanned.contains(id);
  plan.url = net::server_url(inner.settings.server, inner.settings.tor, session.network);
  plan.epoch = inner.epoch;
  plan.server_generation = inner.server_generation;
  plan.known = net::known_txs(aw.wallet);
  if (plan.full) {
    plan.request = engine::full_scan_request(aw.wallet);
    return plan;
  }
  plan.request = engine::sync_request(aw.wallet);
  auto seen = inner.seen_scripts.find(id);
  if (seen != inner.seen_scripts.end() &&
      seen->second.server_generation == plan.server_generation && seen->second.url == plan.url)
    plan.seen = seen->second.scripts;
  return plan;
}

// The outputs the account's wallet already holds, read from its graph under `inner` for the few
// inputs a scan asks about, so that no sync copies every output first. A txid commits to its
// outputs, so the graph answers the same whatever it learnt since the plan; once the session has
// moved on nothing is answered and the scan fetches the transaction instead.
net::PrevoutLookup held_outputs(AppState& state, const std::string& id, std::uint64_t epoch) {
  return [&state, id, epoch](const btc::OutPoint& op) -> std::optional<btc::TxOut> {
    auto inner = state.inner.lock();
    if (inner->epoch != epoch || !inner->wallet) return std::nullopt;
    const wallet::AccountWallet* aw = find_account_wallet(*inner->wallet, id);
    if (!aw) return std::nullopt;
    // From full transactions only: their txids were checked against them.
    const btc::Transaction* tx = aw->wallet.tx_graph().get_tx(op.txid);
    if (!tx || op.vout >= tx->outputs.size()) return std::nullopt;
    return tx->outputs[op.vout];
  };
}

Result<engine::Update> fetch(AppState& state, net::NetContext& net, const std::string& id,
                             const SyncPlan& plan, net::SeenScripts& histories) {
  const net::PrevoutLookup lookup = held_outputs(state, id, plan.epoch);
  // The first scan after an unlock: the wallet's stored transactions are not fetched again.
  if (const auto* full = std::get_if<engine::FullScanRequest>(&plan.request))
    return net::full_scan_account(plan.url, net, *full, plan.seen_unix, &histories, &plan.known,
                                  lookup);
  const net::SeenScripts nothing_seen;
  return net::sync_account(plan.url, net, std::get<engine::SyncRequest>(plan.request), plan.known,
                           lookup, plan.seen_unix, plan.seen ? *plan.seen : nothing_seen,
                           &histories);
}

Result<std::shared_ptr<const std::string>> sync_account(AppContext& app, AppState::SyncLock& lock,
                                                        const std::string& id) {
  AppState& state = app.state;
  auto last_sync = lock.lock();
  for (int attempt = 1;; ++attempt) {
    SyncPlan plan;
    {
      InnerLock inner(state.inner);
      auto session = session_gate(**inner, state.services.clock, false);
      if (!session) return fail(session.error());
      const bool fresh =
          *last_sync && std::chrono::duration_cast<std::chrono::seconds>(
                            state.services.clock.now() - **last_sync) < kSyncFreshFor;
      if ((*session)->scanned.contains(id) && fresh) return wallet_view_text(**session, id);
      // An account that is gone, or whose wallet did not open, is not a lock: answering one would
      // lock the page of an open wallet and end every round of sync_jars.
      auto account = find_account(**session, id);
      if (!account) return fail_message(msg::AccountNotFound);
      if (auto opened = open_account_wallets(state, inner, {*account}); !opened)
        return fail(opened.error());
      // Looked up again: `inner` may have been let go while the files were read.
      session = session_gate(**inner, state.services.clock, false);
      if (!session) return fail(session.error());
      if (!find_account(**session, id)) return fail_message(msg::AccountNotFound);
      const wallet::AccountWallet* aw = find_account_wallet(**session, id);
      if (!aw) return fail(AppError::locked());
      plan = plan_for(**inner, **session, *aw, id);
      plan.seen_unix =
          static_cast<std::uint64_t>(std::max<std::int64_t>(state.services.clock.unix_now(), 0));
    }

    net::SeenScripts histories;
    auto update =
        app.runtime.run_blocking([&] { return fetch(state, app.net, id, plan, histories); });

    wallet::PendingSave save;
    Result<std::shared_ptr<const std::string>> view = fail(AppError::locked());
    bool jar = false;
    {
      auto inner = state.inner.lock();
      auto session = session_gate(*inner, state.services.clock, false);
      if (!session) return fail(session.error());
      // A lock, a wipe or another wallet since the fetch began: the update belongs to no session
      // now.
      if (inner->epoch != plan.epoch) return fail(AppError::locked());
      // Another server or the Tor switch since the fetch began: the update, or the failure of a
      // fetch the change cut short, came from a server the user has left, so the account is
      // fetched again from the one now set.
      if (inner->server_generation != plan.server_generation) {
        if (attempt < kSyncAttempts) continue;
        return fail_message(msg::ServerUnreachable);
      }
      if (!update) return fail(update.error());
      // Removed while the server worked.
      if (!find_account(**session, id)) return fail_message(msg::AccountNotFound);
      wallet::AccountWallet* aw = find_account_wallet(**session, id);
      if (!aw) return fail(AppError::locked());
      if (auto applied = aw->wallet.apply_update(*update); !applied) {
        if (applied.error().kind == engine::ErrorKind::CannotConnect)
          return fail_message(msg::ChainMismatch);
        return fail_message(msg::ServerUnreachable);
      }
      // Kept only with the update it came with: the wallet now holds what the server told.
      if (histories.empty())
        inner->seen_scripts.erase(id);
      else
        inner->seen_scripts[id] = {plan.server_generation, plan.url,
                                   std::make_shared<const net::SeenScripts>(std::move(histories))};
      save = wallet::hand_over(*aw);
      // What a failed write leaves queued is in the wallet already; the next write takes it.
      if (plan.full) (*session)->scanned.insert(id);
      view = wallet_view_text(**session, id);
      auto account = find_account(**session, id);
      jar = account && std::holds_alternative<wallet::kind::Jar>(account->kind);
    }
    if (jar && app.write_widget) app.write_widget(state);
    if (auto saved = save.write(); !saved) return fail(saved.error());
    // Only a written sync counts as fresh, so that the next one writes again.
    *last_sync = state.services.clock.now();
    return view;
  }
}

}  // namespace

Result<std::shared_ptr<const std::string>> sync_serialized(
    AppContext& app, bool background, const std::optional<std::string>& account) {
  std::string id;
  {
    auto inner = app.state.inner.lock();
    auto session = session_gate(*inner, app.state.services.clock, !background);
    if (!session) return fail(session.error());
    id = account ? *account : (*session)->active;
  }
  std::shared_ptr<AppState::SyncLock> lock = app.state.sync_lock(id);
  return sync_account(app, *lock, id);
}

CommandReply sync(AppContext& app, const Json& args) {
  CommandArgs a("sync", args);
  auto background = a.boolean("background");
  auto account = a.optional_text("account");
  if (auto failed = a.failure()) return *failed;
  return wallet_view_reply(sync_serialized(app, *background, *account));
}

CommandReply sync_jars(AppContext& app, const Json&) {
  std::vector<std::string> jars;
  {
    auto inner = app.state.inner.lock();
    auto session = session_gate(*inner, app.state.services.clock, false);
    if (!session) return CommandReply::failure(session.error());
    for (const auto& acc : (*session)->accounts)
      if (std::holds_alternative<wallet::kind::Jar>(acc.kind)) jars.push_back(acc.id);
  }
  for (const auto& id : jars) {
    auto r = sync_serialized(app, true, id);
    // Only a lock ends the round; a jar the server failed on waits for the next one.
    if (!r && r.error().is_locked()) return CommandReply::failure(r.error());
  }
  return CommandReply::success();
}

}  // namespace tarnovell::commands
