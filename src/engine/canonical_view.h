// The canonical view: the transactions of the graph that count, given the local chain.
// Confirmed ones (anchored in a block of the local chain) come first and win every conflict;
// then unconfirmed ones by their latest sighting, the later one winning a double spend.
// A transaction evicted from the mempool after it was last seen, one never seen nor anchored,
// and every descendant of a loser are left out.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/local_chain.h"
#include "engine/tx_graph.h"

namespace tarnovell::engine {

struct ChainPosition {
  // The block that confirms the transaction: its own lowest anchor in the local chain, or,
  // for an ancestor of a confirmed transaction without its own, that descendant's anchor.
  std::optional<Anchor> anchor;
  std::optional<std::uint64_t> first_seen;
  std::optional<std::uint64_t> last_seen;
  bool confirmed() const { return anchor.has_value(); }
};

struct CanonicalTx {
  btc::Txid txid;
  const btc::Transaction* tx = nullptr;  // owned by the graph the view was made from
  ChainPosition position;
};

class CanonicalView {
 public:
  // The view borrows the graph: it must outlive the view and not change while it is used.
  CanonicalView(const TxGraph& graph, const LocalChain& chain);

  // Confirmed transactions by height (then txid), then unconfirmed ones by first sighting.
  const std::vector<CanonicalTx>& txs() const { return txs_; }
  const CanonicalTx* find(const btc::Txid& txid) const;
  // The canonical transaction spending the outpoint, if any.
  std::optional<btc::Txid> spender(const btc::OutPoint& outpoint) const;

 private:
  const TxGraph* graph_;
  std::vector<CanonicalTx> txs_;
  // Per graph node (by position): its place in txs_, or -1 when it does not count.
  std::vector<std::int32_t> at_;
};

}  // namespace tarnovell::engine
