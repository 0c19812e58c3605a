#include "commands/spend/broadcast.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <vector>

#include "base/messages.h"
#include "engine/tx_graph.h"
#include "engine/wallet_store.h"
#include "net/chain/broadcast.h"
#include "net/transport/server_address.h"
#include "session/app_context.h"
#include "session/session.h"
#include "session/task_runtime.h"
#include "wallet/accounts/account_wallet.h"

namespace tarnovell::commands {
namespace {

// The time our broadcast is stamped with: now, but after every transaction it replaces (and their
// descendants). Unconfirmed conflicts are ordered by when they were last seen, so a replacement
// stamped in the same second as a sync or as its original would otherwise be judged by its txid.
std::uint64_t broadcast_seen_after_replaced(const engine::TxGraph& graph,
                                            const btc::Transaction& tx, std::uint64_t now) {
  const btc::Txid own = btc::txid(tx);
  std::vector<btc::Txid> todo;
  for (const auto& in : tx.inputs)
    for (const auto& other : graph.spenders(in.prevout))
      if (other != own) todo.push_back(other);
  std::set<btc::Txid> walked;
  std::uint64_t seen = now;
  while (!todo.empty()) {
    const btc::Txid id = todo.back();
    todo.pop_back();
    if (!walked.insert(id).second) continue;
    if (auto last = graph.last_seen(id); last && *last >= seen) seen = *last + 1;
    const auto* replaced = graph.get_tx(id);
    if (!replaced) continue;
    for (std::uint32_t i = 0; i < replaced->outputs.size(); ++i)
      for (const auto& child : graph.spenders({id, i})) todo.push_back(child);
  }
  return seen;
}

// The account wallet knows the coins the transaction spends: it is the one that sent it (and not
// another wallet opened under the same account id since).
bool spends_known_coins(const engine::TxGraph& graph, const btc::Transaction& tx) {
  return std::any_of(tx.inputs.begin(), tx.inputs.end(),
                     [&](const btc::TxIn& in) { return graph.get_tx(in.prevout.txid) != nullptr; });
}

std::uint64_t unix_now(const AppState& state) {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(state.services.clock.unix_now(), 0));
}

// Without a session that holds the account: the transaction written into the account's database,
// where the next unlock finds it, stamped after every stored transaction it replaces.
std::optional<std::string> record_in_database(const AppState& state, const SendTarget& target,
                                              const btc::Transaction& tx) {
  const auto path = wallet::wallet_db_path(state.data_dir, target.network, target.account);
  std::error_code ec;
  // Never a new database: an account without one holds nothing to record it against.
  if (!std::filesystem::is_regular_file(path, ec)) return std::string(msg::SentNotSaved);
  auto store = engine::WalletStore::open(path.string());
  if (!store) return std::string(msg::SentNotSaved);
  auto stored = store->load();
  if (!stored) return std::string(msg::SentNotSaved);
  const auto& graph = stored->tx_graph;
  const bool known = std::any_of(tx.inputs.begin(), tx.inputs.end(), [&](const btc::TxIn& in) {
    return graph.txs.contains(in.prevout.txid);
  });
  if (!known) return std::string(msg::SentNotSaved);
  std::uint64_t seen = unix_now(state);
  for (const auto& [id, other] : graph.txs) {
    const bool conflicts =
        std::any_of(other.inputs.begin(), other.inputs.end(), [&](const btc::TxIn& o) {
          return std::any_of(tx.inputs.begin(), tx.inputs.end(),
                             [&](const btc::TxIn& in) { return in.prevout == o.prevout; });
        });
    if (auto last = graph.last_seen.find(id);
        conflicts && last != graph.last_seen.end() && last->second >= seen)
      seen = last->second + 1;
  }
  engine::WalletChangeSet changes;
  const btc::Txid id = btc::txid(tx);
  changes.tx_graph.txs.emplace(id, tx);
  changes.tx_graph.last_seen[id] = seen;
  if (!store->write(changes)) return std::string(msg::SentNotSaved);
  return std::nullopt;
}

}  // namespace

SendTarget send_target(const AppInner& inner, const wallet::UnlockedWallet& session,
                       std::string account) {
  return SendTarget{net::server_url(inner.settings.server, inner.settings.tor, session.network),
                    session.network, std::move(account)};
}

std::optional<std::string> record_sent(AppContext& app, const SendTarget& target,
                                       const btc::Transaction& tx) {
  AppState& state = app.state;
  std::optional<wallet::PendingSave> save;
  {
    auto inner = state.inner.lock();
    auto session = session_gate(*inner, state.services.clock, false);
    wallet::AccountWallet* aw = session && (*session)->network == target.network
                                    ? find_account_wallet(**session, target.account)
                                    : nullptr;
    if (aw && spends_known_coins(aw->wallet.tx_graph(), tx)) {
      const auto seen = broadcast_seen_after_replaced(aw->wallet.tx_graph(), tx, unix_now(state));
      if (!aw->wallet.apply_unconfirmed_txs({tx}, seen)) return std::string(msg::SentNotSaved);
      save = wallet::hand_over(*aw);
    }
  }
  if (save) {
    // A failed write stays queued: the next save or the next sync writes it.
    if (!save->write()) return std::string(msg::SentNotSaved);
    return std::nullopt;
  }
  // Reads the whole database (the busy time-out may wait on a session closing it): blocking.
  return app.runtime.run_blocking([&] { return record_in_database(state, target, tx); });
}

Result<SentTx> broadcast_and_record(AppContext& app, const SendTarget& target,
                                    const btc::Transaction& tx, const btc::Txid& settles) {
  auto sent = app.runtime.run_blocking([&] { return net::broadcast_tx(target.url, app.net, tx); });
  if (!sent) return fail(sent.error());
  {
    auto inner = app.state.inner.lock();
    if (inner->pending_send && btc::txid(inner->pending_send->psbt.tx) == settles)
      inner->pending_send.reset();  // it went out: its change stays taken
  }
  return SentTx{btc::txid(tx).to_hex(), record_sent(app, target, tx)};
}

}  // namespace tarnovell::commands
