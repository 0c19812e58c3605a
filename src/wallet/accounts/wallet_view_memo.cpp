#include "wallet/accounts/wallet_view_memo.h"

#include <algorithm>
#include <limits>

namespace tarnovell::wallet {
namespace {

// received - sent, held at the ends of the signed range.
std::int64_t delta_of(std::uint64_t received, std::uint64_t sent) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (received >= sent) return static_cast<std::int64_t>(std::min(received - sent, kMax));
  return -static_cast<std::int64_t>(std::min(sent - received, kMax));
}

bool signals_replaceable(const btc::Transaction& tx) {
  return std::any_of(tx.inputs.begin(), tx.inputs.end(),
                     [](const btc::TxIn& in) { return in.sequence <= 0xFFFFFFFD; });
}

}  // namespace

TxFacts tx_facts(const engine::Wallet& wallet, const btc::Transaction& tx) {
  TxFacts f;
  const auto amounts = wallet.sent_and_received(tx);
  f.mine = amounts.mine;
  if (!f.mine) return f;
  f.delta = delta_of(amounts.received, amounts.sent);
  f.sends = amounts.sent > 0;
  f.replaceable = signals_replaceable(tx);
  f.fee = wallet.calculate_fee(tx);
  f.weight = btc::weight(tx);
  return f;
}

const TxFacts& WalletViewMemo::facts(const engine::Wallet& wallet, const engine::CanonicalTx& tx) {
  const auto& nodes = wallet.tx_graph().nodes();
  if (by_node_.size() < nodes.size()) by_node_.resize(nodes.size());
  Kept& kept = by_node_[tx.node];
  const std::uint64_t revision = nodes[tx.node].revision;
  const std::size_t scripts = wallet.index().derived_count();
  if (!kept.valid || kept.revision != revision || kept.scripts != scripts || kept.txid != tx.txid) {
    kept.facts = tx_facts(wallet, *tx.tx);
    kept.txid = tx.txid;
    kept.revision = revision;
    kept.scripts = scripts;
    kept.valid = true;
  }
  return kept.facts;
}

}  // namespace tarnovell::wallet
