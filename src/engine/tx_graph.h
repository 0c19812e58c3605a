// The transaction graph: every transaction the wallet has seen, outputs known without their
// transaction, anchors to blocks and the times seen and evicted. It only grows; which of its
// transactions count is decided by the canonical view.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <unordered_map>

#include "btc/transaction.h"
#include "engine/changeset.h"
#include "engine/hashing.h"

namespace tarnovell::engine {

class TxGraph {
 public:
  // Each insert returns what changed (empty when the graph knew it already) and applies it.
  TxGraphChangeSet insert_tx(const btc::Transaction& tx);
  TxGraphChangeSet insert_txout(const btc::OutPoint& outpoint, const btc::TxOut& txout);
  TxGraphChangeSet insert_anchor(const btc::Txid& txid, const Anchor& anchor);
  // Seen in a mempool (or sent) at Unix time t: keeps the earliest and the latest such time.
  TxGraphChangeSet insert_seen_at(const btc::Txid& txid, std::uint64_t t);
  // Found missing from the mempool at Unix time t.
  TxGraphChangeSet insert_evicted_at(const btc::Txid& txid, std::uint64_t t);

  void apply_changeset(const TxGraphChangeSet& changes);
  // The same, taking the transactions over instead of copying them.
  void apply_changeset(TxGraphChangeSet&& changes);

  // In no particular order.
  const std::unordered_map<btc::Txid, btc::Transaction, TxidHash>& txs() const { return txs_; }
  const btc::Transaction* get_tx(const btc::Txid& txid) const;
  // The output from its full transaction, else from the floating outputs.
  std::optional<btc::TxOut> get_txout(const btc::OutPoint& outpoint) const;
  const std::set<Anchor>& anchors(const btc::Txid& txid) const;
  std::optional<std::uint64_t> first_seen(const btc::Txid& txid) const;
  std::optional<std::uint64_t> last_seen(const btc::Txid& txid) const;
  std::optional<std::uint64_t> last_evicted(const btc::Txid& txid) const;
  // Every known transaction spending the outpoint (more than one when they conflict).
  const std::set<btc::Txid>& spenders(const btc::OutPoint& outpoint) const;

  // The graph's whole content as one changeset (what a fresh store would need).
  TxGraphChangeSet initial_changeset() const;

 private:
  std::unordered_map<btc::Txid, btc::Transaction, TxidHash> txs_;
  std::map<btc::OutPoint, btc::TxOut> floating_;
  std::unordered_map<btc::Txid, std::set<Anchor>, TxidHash> anchors_;
  std::unordered_map<btc::Txid, std::uint64_t, TxidHash> first_seen_, last_seen_, last_evicted_;
  std::unordered_map<btc::OutPoint, std::set<btc::Txid>, OutPointHash> spends_;
};

}  // namespace tarnovell::engine
