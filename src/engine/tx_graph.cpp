#include "engine/tx_graph.h"

namespace tarnovell::engine {

namespace {

template <class Map, class K>
std::optional<typename Map::mapped_type> find(const Map& m, const K& k) {
  auto it = m.find(k);
  if (it == m.end()) return std::nullopt;
  return it->second;
}

}  // namespace

TxGraphChangeSet TxGraph::insert_tx(const btc::Transaction& tx) {
  TxGraphChangeSet c;
  auto id = btc::txid(tx);
  auto it = txs_.find(id);
  // The same txid with another witness is the same transaction; the first copy stays.
  if (it == txs_.end()) c.txs.emplace(id, tx);
  apply_changeset(c);
  return c;
}

TxGraphChangeSet TxGraph::insert_txout(const btc::OutPoint& outpoint, const btc::TxOut& txout) {
  TxGraphChangeSet c;
  if (!get_txout(outpoint)) c.txouts.emplace(outpoint, txout);
  apply_changeset(c);
  return c;
}

TxGraphChangeSet TxGraph::insert_anchor(const btc::Txid& txid, const Anchor& anchor) {
  TxGraphChangeSet c;
  if (!anchors(txid).contains(anchor)) c.anchors.insert({anchor, txid});
  apply_changeset(c);
  return c;
}

TxGraphChangeSet TxGraph::insert_seen_at(const btc::Txid& txid, std::uint64_t t) {
  TxGraphChangeSet c;
  auto first = first_seen(txid);
  auto last = last_seen(txid);
  if (!first || t < *first) c.first_seen[txid] = t;
  if (!last || t > *last) c.last_seen[txid] = t;
  apply_changeset(c);
  return c;
}

TxGraphChangeSet TxGraph::insert_evicted_at(const btc::Txid& txid, std::uint64_t t) {
  TxGraphChangeSet c;
  auto last = last_evicted(txid);
  if (!last || t > *last) c.last_evicted[txid] = t;
  apply_changeset(c);
  return c;
}

void TxGraph::apply_changeset(const TxGraphChangeSet& c) {
  for (const auto& [id, tx] : c.txs) {
    if (!txs_.emplace(id, tx).second) continue;
    for (const auto& in : tx.inputs) spends_[in.prevout].insert(id);
  }
  for (const auto& [op, out] : c.txouts) floating_.emplace(op, out);
  for (const auto& [anchor, id] : c.anchors) anchors_[id].insert(anchor);
  for (const auto& [id, t] : c.first_seen) {
    auto [it, inserted] = first_seen_.emplace(id, t);
    if (!inserted && t < it->second) it->second = t;
  }
  for (const auto& [id, t] : c.last_seen) {
    auto [it, inserted] = last_seen_.emplace(id, t);
    if (!inserted && t > it->second) it->second = t;
  }
  for (const auto& [id, t] : c.last_evicted) {
    auto [it, inserted] = last_evicted_.emplace(id, t);
    if (!inserted && t > it->second) it->second = t;
  }
}

void TxGraph::apply_changeset(TxGraphChangeSet&& c) {
  txs_.reserve(txs_.size() + c.txs.size());
  anchors_.reserve(anchors_.size() + c.anchors.size());
  spends_.reserve(spends_.size() + c.txs.size());
  for (auto it = c.txs.begin(); it != c.txs.end();) {
    auto node = c.txs.extract(it++);
    auto [pos, inserted] = txs_.emplace(node.key(), std::move(node.mapped()));
    if (!inserted) continue;
    for (const auto& in : pos->second.inputs) spends_[in.prevout].insert(pos->first);
  }
  apply_changeset(static_cast<const TxGraphChangeSet&>(c));
}

const btc::Transaction* TxGraph::get_tx(const btc::Txid& txid) const {
  auto it = txs_.find(txid);
  return it == txs_.end() ? nullptr : &it->second;
}

std::optional<btc::TxOut> TxGraph::get_txout(const btc::OutPoint& outpoint) const {
  if (auto tx = get_tx(outpoint.txid)) {
    if (outpoint.vout < tx->outputs.size()) return tx->outputs[outpoint.vout];
    return std::nullopt;
  }
  return find(floating_, outpoint);
}

const std::set<Anchor>& TxGraph::anchors(const btc::Txid& txid) const {
  static const std::set<Anchor> kNone;
  auto it = anchors_.find(txid);
  return it == anchors_.end() ? kNone : it->second;
}

std::optional<std::uint64_t> TxGraph::first_seen(const btc::Txid& txid) const {
  return find(first_seen_, txid);
}
std::optional<std::uint64_t> TxGraph::last_seen(const btc::Txid& txid) const {
  return find(last_seen_, txid);
}
std::optional<std::uint64_t> TxGraph::last_evicted(const btc::Txid& txid) const {
  return find(last_evicted_, txid);
}

const std::set<btc::Txid>& TxGraph::spenders(const btc::OutPoint& outpoint) const {
  static const std::set<btc::Txid> kNone;
  auto it = spends_.find(outpoint);
  return it == spends_.end() ? kNone : it->second;
}

TxGraphChangeSet TxGraph::initial_changeset() const {
  TxGraphChangeSet c;
  c.txs.insert(txs_.begin(), txs_.end());
  c.txouts = floating_;
  for (const auto& [id, set] : anchors_)
    for (const auto& a : set) c.anchors.insert({a, id});
  c.first_seen.insert(first_seen_.begin(), first_seen_.end());
  c.last_seen.insert(last_seen_.begin(), last_seen_.end());
  c.last_evicted.insert(last_evicted_.begin(), last_evicted_.end());
  return c;
}

}  // namespace tarnovell::engine
