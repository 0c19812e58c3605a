#include "commands/spend/broadcast.h"

#include <algorithm>
#include <set>
#include <vector>

#include "engine/tx_graph.h"
#include "net/broadcast.h"
#include "net/server_address.h"
#include "session/session.h"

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

}  // namespace

Result<std::string> broadcast_and_record(AppContext& app, const btc::Transaction& tx,
                                         const btc::Txid& settles) {
  AppState& state = app.state;
  std::string url;
  std::uint64_t epoch = 0;
  {
    auto inner = state.inner.lock();
    auto session = session_gate(*inner, state.services.clock, false);
    if (!session) return fail(session.error());
    url = net::server_url(inner->settings.server, inner->settings.tor, (*session)->network);
    epoch = inner->epoch;
  }

  auto sent = app.runtime.run_blocking([&] { return net::broadcast_tx(url, app.net, tx); });
  if (!sent) return fail(sent.error());

  const std::string txid = btc::txid(tx).to_hex();
  auto inner = state.inner.lock();
  std::optional<std::string> account;
  if (inner->pending_send && btc::txid(inner->pending_send->psbt.tx) == settles) {
    account = inner->pending_send->account;
    inner->pending_send.reset();  // it went out: its change stays taken
  }
  auto session = session_gate(*inner, state.services.clock, false);
  // A lock or another session since the send: the record belongs to no session now.
  if (!session || !account || inner->epoch != epoch) return txid;
  wallet::AccountWallet* aw = find_account_wallet(**session, *account);
  if (!aw) return txid;
  const auto seen = broadcast_seen_after_replaced(
      aw->wallet.tx_graph(), tx,
      static_cast<std::uint64_t>(std::max<std::int64_t>(state.services.clock.unix_now(), 0)));
  if (!aw->wallet.apply_unconfirmed_txs({tx}, seen)) return txid;
  if (auto saved = wallet::persist_wallet(*aw); !saved) return fail(saved.error());
  return txid;
}

}  // namespace tarnovell::commands
