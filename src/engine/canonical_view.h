// The canonical view: the transactions of the graph that count, given the local chain.
// Confirmed ones (anchored in a block of the local chain) come first and win every conflict;
// then unconfirmed ones by their latest sighting, the later one winning a double spend.
// A transaction evicted from the mempool after it was last seen, one never seen nor anchored,
// and every descendant of a loser are left out.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/hashing.h"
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
  std::uint32_t node = 0;  // its place in the graph's nodes()
  // The anchor is one the transaction's node holds, not one a descendant lent it.
  bool own_anchor = false;
};

class CanonicalView {
 public:
  // The view borrows the graph: it must outlive the view and not change while it is used, but
  // for a change the view then follows.
  CanonicalView(const TxGraph& graph, const LocalChain& chain);

  // Follows one change to the graph and chain the view was made from (`chain_changes` and
  // `graph_changes` as applied), for what a sync mostly brings: blocks above the tip, new
  // transactions that conflict with nothing, and anchors and sightings of the view's own
  // transactions. The view then equals one built anew. Any other change answers false, and the
  // view is left unusable: the caller builds it anew.
  bool follow(const TxGraph& graph, const LocalChain& chain,
              const LocalChainChangeSet& chain_changes, const TxGraphChangeSet& graph_changes);

  // Confirmed transactions by height (then txid), then unconfirmed ones by first sighting.
  const std::vector<CanonicalTx>& txs() const { return txs_; }
  const CanonicalTx* find(const btc::Txid& txid) const;
  // The canonical transaction at this place in the graph's nodes, if it is one.
  const CanonicalTx* of_node(std::uint32_t node) const {
    return node < place_.size() && place_[node] != kAbsent ? &txs_[place_[node]] : nullptr;
  }
  // The canonical transaction spending the outpoint, if any.
  std::optional<btc::Txid> spender(const btc::OutPoint& outpoint) const;

 private:
  static constexpr std::uint32_t kAbsent = ~std::uint32_t{0};

  std::size_t tx_slot(const btc::Txid& txid) const;
  std::size_t spend_slot(const btc::OutPoint& outpoint) const;
  const CanonicalTx& at_node(std::uint32_t node) const { return txs_[place_[node]]; }
  // Sets place_ from txs_.
  void place_all();
  // Enters txs_[from..] into the tables, or all of txs_ when the tables must grow; place_ must
  // be current.
  void index_from(std::size_t from);

  std::vector<CanonicalTx> txs_;
  // By place in the graph's nodes: place in txs_, or kAbsent. The tables below name nodes, which
  // keep their place, so a change that reorders txs_ need not enter everything again.
  std::vector<std::uint32_t> place_;
  // Open addressing, a power of two in size and at most half full; kept here, not in the graph,
  // so the view holds while the wallet owning both moves. By txid: node + 1, or 0.
  std::vector<std::uint32_t> tx_slots_;
  // By spent outpoint, the key kept in the slot: a probe then needs no trip into a transaction.
  struct SpendSlot {
    btc::OutPoint prevout;
    std::uint32_t spender = 0;  // node + 1, or 0 for an empty slot
  };
  std::vector<SpendSlot> spend_slots_;
  std::size_t spends_ = 0;        // entries in spend_slots_
  std::uint32_t tip_height_ = 0;  // of the chain the view stands on
};

}  // namespace tarnovell::engine
