#include "engine/own_outputs.h"

#include <algorithm>
#include <tuple>

namespace tarnovell::engine {

bool is_coinbase(const btc::Transaction& tx) {
  return tx.inputs.size() == 1 && tx.inputs[0].prevout.txid == btc::Txid{} &&
         tx.inputs[0].prevout.vout == 0xffffffff;
}

bool OwnOutputs::before(const Entry& a, const Entry& b) {
  return std::tie(a.keychain, a.derivation_index, a.outpoint.txid, a.outpoint.vout) <
         std::tie(b.keychain, b.derivation_index, b.outpoint.txid, b.outpoint.vout);
}

void OwnOutputs::add_outputs_of(const CanonicalTx& c, const KeychainIndex& index,
                                std::vector<Entry>& into, const CanonicalView& view) const {
  const bool coinbase = is_coinbase(*c.tx);
  for (std::uint32_t i = 0; i < c.tx->outputs.size(); ++i) {
    auto d = index.index_of(c.tx->outputs[i].script_pubkey);
    if (!d) continue;
    const btc::OutPoint op{c.txid, i};
    into.push_back({d->keychain, d->index, op, c.node, view.spender(op).has_value(), coinbase,
                    c.tx->outputs[i].value});
  }
}

OwnOutputs::OwnOutputs(const CanonicalView& view, const KeychainIndex& index)
    : scripts_(index.derived_count()) {
  for (const auto& c : view.txs()) add_outputs_of(c, index, entries_, view);
  std::sort(entries_.begin(), entries_.end(), before);
}

void OwnOutputs::add(const CanonicalView& view, const KeychainIndex& index, const TxGraph& graph,
                     std::span<const btc::Txid> added) {
  std::vector<Entry> fresh;
  for (const auto& id : added)
    if (const auto* c = view.find(id)) add_outputs_of(*c, index, fresh, view);
  std::sort(fresh.begin(), fresh.end(), before);
  const auto kept = static_cast<std::ptrdiff_t>(entries_.size());
  entries_.insert(entries_.end(), fresh.begin(), fresh.end());
  std::inplace_merge(entries_.begin(), entries_.begin() + kept, entries_.end(), before);
  // The wallet's outputs the new transactions spend, found by their script's place.
  for (const auto& id : added) {
    const auto* c = view.find(id);
    if (!c) continue;
    for (const auto& in : c->tx->inputs) {
      const btc::TxOut* prev = graph.find_txout(in.prevout);
      if (!prev) continue;
      auto d = index.index_of(prev->script_pubkey);
      if (!d) continue;
      const Entry key{d->keychain, d->index, in.prevout, 0, false, false, 0};
      auto at = std::lower_bound(entries_.begin(), entries_.end(), key, before);
      if (at != entries_.end() && at->outpoint == in.prevout) at->spent = true;
    }
  }
}

const OwnOutputs::Entry* OwnOutputs::next_entry(const CanonicalView& view, std::size_t& from,
                                                bool with_spent, const CanonicalTx*& tx) const {
  for (; from < entries_.size(); ++from) {
    const Entry& e = entries_[from];
    if (e.spent && !with_spent) continue;
    tx = view.of_node(e.node);
    if (tx) return &entries_[from++];
  }
  return nullptr;
}

std::vector<LocalOutput> OwnOutputs::list(const CanonicalView& view, bool with_spent) const {
  std::vector<LocalOutput> out;
  out.reserve(entries_.size());
  std::size_t from = 0;
  const CanonicalTx* c = nullptr;
  while (const Entry* e = next_entry(view, from, with_spent, c))
    out.push_back({e->outpoint, c->tx->outputs[e->outpoint.vout], e->keychain, e->derivation_index,
                   c->position, e->spent ? view.spender(e->outpoint) : std::nullopt, e->coinbase});
  return out;
}

std::optional<std::size_t> OwnOutputs::next_unspent(const CanonicalView& view, std::size_t from,
                                                    OwnCoin& out) const {
  const CanonicalTx* c = nullptr;
  const Entry* e = next_entry(view, from, false, c);
  if (!e) return std::nullopt;
  out.outpoint = e->outpoint;
  out.value = e->value;
  out.keychain = e->keychain;
  out.derivation_index = e->derivation_index;
  out.position = c->position;
  out.is_coinbase = e->coinbase;
  return from;
}

}  // namespace tarnovell::engine
