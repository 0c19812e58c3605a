#include "engine/changeset.h"

#include <algorithm>

namespace tarnovell::engine {

namespace {

template <class K, class V>
void overwrite(std::map<K, V>& into, std::map<K, V>&& from) {
  for (auto& [k, v] : from) into.insert_or_assign(k, std::move(v));
}

template <class K, class F>
void keep(std::map<K, std::uint64_t>& into, const std::map<K, std::uint64_t>& from, F better) {
  for (const auto& [k, v] : from) {
    auto [it, inserted] = into.emplace(k, v);
    if (!inserted) it->second = better(it->second, v);
  }
}

}  // namespace

void LocalChainChangeSet::merge(LocalChainChangeSet&& other) {
  overwrite(blocks, std::move(other.blocks));
}

bool TxGraphChangeSet::empty() const {
  return txs.empty() && txouts.empty() && anchors.empty() && first_seen.empty() &&
         last_seen.empty() && last_evicted.empty();
}

void TxGraphChangeSet::merge(TxGraphChangeSet&& other) {
  overwrite(txs, std::move(other.txs));
  overwrite(txouts, std::move(other.txouts));
  anchors.merge(other.anchors);
  auto min = [](std::uint64_t a, std::uint64_t b) { return std::min(a, b); };
  auto max = [](std::uint64_t a, std::uint64_t b) { return std::max(a, b); };
  keep(first_seen, other.first_seen, min);
  keep(last_seen, other.last_seen, max);
  keep(last_evicted, other.last_evicted, max);
}

void KeychainChangeSet::merge(KeychainChangeSet&& other) {
  for (const auto& [id, index] : other.last_revealed) {
    auto [it, inserted] = last_revealed.emplace(id, index);
    if (!inserted) it->second = std::max(it->second, index);
  }
  overwrite(derived_spks, std::move(other.derived_spks));
}

bool WalletChangeSet::empty() const {
  return !descriptor && !change_descriptor && !network && local_chain.empty() && tx_graph.empty() &&
         indexer.empty() && locked_outpoints.empty();
}

void WalletChangeSet::merge(WalletChangeSet&& other) {
  // The wallet fields are write-once: a set value is never replaced.
  if (!descriptor) descriptor = std::move(other.descriptor);
  if (!change_descriptor) change_descriptor = std::move(other.change_descriptor);
  if (!network) network = other.network;
  local_chain.merge(std::move(other.local_chain));
  tx_graph.merge(std::move(other.tx_graph));
  indexer.merge(std::move(other.indexer));
  overwrite(locked_outpoints, std::move(other.locked_outpoints));
}

}  // namespace tarnovell::engine
