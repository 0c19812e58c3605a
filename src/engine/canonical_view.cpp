#include "engine/canonical_view.h"

#include <algorithm>
#include <tuple>
#include <unordered_set>

namespace tarnovell::engine {

namespace {

std::optional<Anchor> anchor_in_chain(const TxNode& n, const LocalChain& chain) {
  for (const auto& a : n.anchors)  // ascending height: the first one found is the lowest
    if (chain.contains(a.block)) return a;
  return std::nullopt;
}

bool evicted(const TxNode& n) {
  return n.last_evicted && (!n.last_seen || *n.last_evicted >= *n.last_seen);
}

struct Candidate {
  btc::Txid txid;
  const TxNode* node = nullptr;
  std::optional<Anchor> anchor;
  std::uint64_t last_seen = 0;
};

}  // namespace

CanonicalView::CanonicalView(const TxGraph& g, const LocalChain& chain) {
  std::vector<Candidate> confirmed, pending;
  confirmed.reserve(g.txs().size());
  for (const auto& n : g.nodes()) {
    if (!n.tx) continue;
    const auto& id = n.txid;
    if (auto a = anchor_in_chain(n, chain)) {
      confirmed.push_back({id, &n, a, 0});
    } else if (n.last_seen && !evicted(n)) {
      pending.push_back({id, &n, std::nullopt, *n.last_seen});
    }
  }
  std::sort(confirmed.begin(), confirmed.end(), [](const auto& a, const auto& b) {
    return a.anchor->block.height != b.anchor->block.height
               ? a.anchor->block.height < b.anchor->block.height
               : a.txid < b.txid;
  });
  std::stable_sort(pending.begin(), pending.end(), [](const auto& a, const auto& b) {
    return a.last_seen != b.last_seen ? a.last_seen > b.last_seen : a.txid < b.txid;
  });

  // true: canonical; false: left out for good.
  std::unordered_map<btc::Txid, bool, TxidHash> decided;
  // Transactions travel with their ids: each lookup in the graph is a cache miss on big wallets.
  struct Placed {
    btc::Txid txid;
    const TxNode* node;
    std::optional<Anchor> anchor;
  };
  std::vector<Placed> position;
  decided.reserve(g.txs().size());
  position.reserve(g.txs().size());
  std::unordered_set<btc::Txid, TxidHash> seen;
  std::vector<std::pair<btc::Txid, const TxNode*>> closure, todo;
  std::vector<btc::Txid> rivals;

  auto reject_with_descendants = [&](const btc::Txid& root) {
    std::vector<btc::Txid> stack{root};
    while (!stack.empty()) {
      auto id = stack.back();
      stack.pop_back();
      auto [it, inserted] = decided.emplace(id, false);
      if (!inserted) continue;
      const auto* tx = g.get_tx(id);
      if (!tx) continue;
      for (std::uint32_t i = 0; i < tx->outputs.size(); ++i)
        for (const auto& child : g.spenders({id, i})) stack.push_back(child);
    }
  };

  auto consider = [&](const Candidate& c) {
    if (decided.contains(c.txid)) return;
    // The candidate with its ancestors in the graph that are not canonical yet.
    closure.clear();
    todo.assign(1, {c.txid, c.node});
    seen.clear();
    bool ok = true;
    while (!todo.empty() && ok) {
      auto [id, n] = todo.back();
      todo.pop_back();
      if (!seen.insert(id).second) continue;
      auto d = decided.find(id);
      if (d != decided.end()) {
        if (!d->second) ok = false;
        continue;
      }
      if (!c.anchor && id != c.txid && !anchor_in_chain(*n, chain) && evicted(*n)) ok = false;
      closure.emplace_back(id, n);
      for (const auto& in : n->tx->inputs) {
        const auto* parent = g.node(in.prevout.txid);
        if (parent && parent->tx) todo.emplace_back(in.prevout.txid, parent);
      }
    }
    // The other spenders of the closure's inputs: a canonical one bars the closure; the rest
    // lose to it once it is in.
    rivals.clear();
    if (ok) {
      for (const auto& [id, n] : closure) {
        for (const auto& in : n->tx->inputs) {
          for (const auto& other : g.spenders(in.prevout)) {
            if (other == id) continue;
            auto d = decided.find(other);
            if (d != decided.end() && d->second) ok = false;
            rivals.push_back(other);
          }
        }
      }
    }
    if (!ok) {
      reject_with_descendants(c.txid);
      return;
    }
    for (const auto& [id, n] : closure) {
      decided[id] = true;
      // A confirmed candidate's own anchor is already known; only ancestors need a look.
      auto own = c.anchor && id == c.txid ? c.anchor : anchor_in_chain(*n, chain);
      position.push_back({id, n, own ? own : c.anchor});
    }
    for (const auto& other : rivals) reject_with_descendants(other);
  };
  for (const auto& c : confirmed) consider(c);
  for (const auto& c : pending) consider(c);

  txs_.reserve(position.size());
  for (const auto& [id, n, anchor] : position) {
    txs_.push_back({id, &*n->tx, {anchor, n->first_seen, n->last_seen}});
  }
  auto key = [](const CanonicalTx& t) {
    auto& p = t.position;
    return std::make_tuple(!p.confirmed(), p.confirmed() ? p.anchor->block.height : 0u,
                           p.first_seen.value_or(p.last_seen.value_or(0)), t.txid);
  };
  std::sort(txs_.begin(), txs_.end(),
            [&](const CanonicalTx& a, const CanonicalTx& b) { return key(a) < key(b); });
  index_.reserve(txs_.size());
  spent_by_.reserve(txs_.size() * 2);
  for (std::size_t i = 0; i < txs_.size(); ++i) {
    index_[txs_[i].txid] = i;
    for (const auto& in : txs_[i].tx->inputs) spent_by_[in.prevout] = txs_[i].txid;
  }
}

const CanonicalTx* CanonicalView::find(const btc::Txid& txid) const {
  auto it = index_.find(txid);
  return it == index_.end() ? nullptr : &txs_[it->second];
}

std::optional<btc::Txid> CanonicalView::spender(const btc::OutPoint& outpoint) const {
  auto it = spent_by_.find(outpoint);
  if (it == spent_by_.end()) return std::nullopt;
  return it->second;
}

}  // namespace tarnovell::engine
