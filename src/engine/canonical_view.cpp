#include "engine/canonical_view.h"

#include <algorithm>
#include <cstdint>
#include <tuple>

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
  const TxNode* node = nullptr;
  std::optional<Anchor> anchor;
  std::uint64_t last_seen = 0;
};

struct Placed {
  const TxNode* node = nullptr;
  std::optional<Anchor> anchor;
  bool own = false;
};

// Confirmed by height, then unconfirmed by first sighting; the txid breaks ties.
bool placed_before(const Placed& a, const Placed& b) {
  if (a.anchor.has_value() != b.anchor.has_value()) return a.anchor.has_value();
  if (a.anchor && a.anchor->block.height != b.anchor->block.height)
    return a.anchor->block.height < b.anchor->block.height;
  auto seen = [](const TxNode& n) { return n.first_seen.value_or(n.last_seen.value_or(0)); };
  auto sa = seen(*a.node), sb = seen(*b.node);
  if (sa != sb) return sa < sb;
  return a.node->txid < b.node->txid;
}

std::size_t slots_for(std::size_t n) {
  std::size_t size = 16;
  while (size < 2 * n) size *= 2;
  return size;
}

}  // namespace

CanonicalView::CanonicalView(const TxGraph& g, const LocalChain& chain) {
  const auto& nodes = g.nodes();
  // Per-node state lives in vectors by node position: hash maps of this size would cost an
  // allocation per entry and a cache miss per look.
  auto pos = [&](const TxNode* n) { return static_cast<std::size_t>(n - nodes.data()); };

  std::vector<Candidate> confirmed, pending;
  confirmed.reserve(g.txs().size());
  for (const auto& n : nodes) {
    if (!n.tx) continue;
    if (auto a = anchor_in_chain(n, chain)) {
      confirmed.push_back({&n, a, 0});
    } else if (n.last_seen && !evicted(n)) {
      pending.push_back({&n, std::nullopt, *n.last_seen});
    }
  }
  std::sort(confirmed.begin(), confirmed.end(), [](const auto& a, const auto& b) {
    return a.anchor->block.height != b.anchor->block.height
               ? a.anchor->block.height < b.anchor->block.height
               : a.node->txid < b.node->txid;
  });
  std::stable_sort(pending.begin(), pending.end(), [](const auto& a, const auto& b) {
    return a.last_seen != b.last_seen ? a.last_seen > b.last_seen : a.node->txid < b.node->txid;
  });

  enum : std::uint8_t { kOpen, kCanonical, kLeftOut };
  std::vector<std::uint8_t> decided(nodes.size(), kOpen);
  // The candidate round in which a node was last walked, so each walk sees a node once.
  std::vector<std::uint32_t> walked(nodes.size(), 0);
  std::uint32_t round = 0;
  std::vector<Placed> placed;
  placed.reserve(g.txs().size());
  std::vector<const TxNode*> closure, todo, rivals, stack;
  auto node_of = [&](const btc::Txid& id) {
    const auto* n = g.node(id);
    return n && n->tx ? n : nullptr;
  };

  auto reject_with_descendants = [&](const TxNode* root) {
    stack.assign(1, root);
    while (!stack.empty()) {
      const auto* n = stack.back();
      stack.pop_back();
      if (!n || decided[pos(n)] != kOpen) continue;
      decided[pos(n)] = kLeftOut;
      for (std::uint32_t i = 0; i < n->tx->outputs.size(); ++i)
        for (const auto& child : g.spenders({n->txid, i})) stack.push_back(node_of(child));
    }
  };

  auto consider = [&](const Candidate& c) {
    const auto* cn = c.node;
    if (decided[pos(cn)] != kOpen) return;
    // The candidate with its ancestors in the graph that are not canonical yet.
    closure.clear();
    todo.assign(1, cn);
    ++round;
    bool ok = true;
    while (!todo.empty() && ok) {
      const auto* n = todo.back();
      todo.pop_back();
      auto at = pos(n);
      if (walked[at] == round) continue;
      walked[at] = round;
      if (decided[at] != kOpen) {
        if (decided[at] == kLeftOut) ok = false;
        continue;
      }
      if (!c.anchor && n != cn && !anchor_in_chain(*n, chain) && evicted(*n)) ok = false;
      closure.push_back(n);
      for (const auto& in : n->tx->inputs)
        if (const auto* parent = node_of(in.prevout.txid)) todo.push_back(parent);
    }
    // The other spenders of the closure's inputs: a canonical one bars the closure; the rest
    // lose to it once it is in.
    rivals.clear();
    if (ok) {
      for (const auto* n : closure) {
        for (const auto& in : n->tx->inputs) {
          for (const auto& other : g.spenders(in.prevout)) {
            if (other == n->txid) continue;
            const auto* on = node_of(other);
            if (on && decided[pos(on)] == kCanonical) ok = false;
            rivals.push_back(on);
          }
        }
      }
    }
    if (!ok) {
      reject_with_descendants(cn);
      return;
    }
    for (const auto* n : closure) {
      decided[pos(n)] = kCanonical;
      // A confirmed candidate's own anchor is already known; only ancestors need a look.
      auto own = c.anchor && n == cn ? c.anchor : anchor_in_chain(*n, chain);
      placed.push_back({n, own ? own : c.anchor, own.has_value()});
    }
    for (const auto* other : rivals) reject_with_descendants(other);
  };
  for (const auto& c : confirmed) consider(c);
  for (const auto& c : pending) consider(c);

  std::sort(placed.begin(), placed.end(), placed_before);
  txs_.reserve(placed.size());
  for (const auto& [n, anchor, own] : placed) {
    txs_.push_back({n->txid,
                    &*n->tx,
                    {anchor, n->first_seen, n->last_seen},
                    static_cast<std::uint32_t>(pos(n)),
                    own});
  }
  tip_height_ = chain.tip().height;
  place_all();
  index_from(0);
}

void CanonicalView::place_all() {
  std::uint32_t most = 0;
  for (const auto& c : txs_) most = std::max(most, c.node + 1);
  if (place_.size() < most) place_.resize(most, kAbsent);
  for (std::size_t i = 0; i < txs_.size(); ++i)
    place_[txs_[i].node] = static_cast<std::uint32_t>(i);
}

void CanonicalView::index_from(std::size_t from) {
  std::size_t inputs = spends_;
  for (std::size_t i = from; i < txs_.size(); ++i) inputs += txs_[i].tx->inputs.size();
  std::size_t first = from;
  if (tx_slots_.size() < slots_for(txs_.size()) || spend_slots_.size() < slots_for(inputs)) {
    tx_slots_.assign(slots_for(txs_.size()), 0);
    spend_slots_.assign(slots_for(inputs), SpendSlot{});
    first = 0;
  }
  spends_ = inputs;
  for (std::size_t i = first; i < txs_.size(); ++i) {
    const std::uint32_t node = txs_[i].node + 1;
    tx_slots_[tx_slot(txs_[i].txid)] = node;
    // Canonical transactions never conflict, so each outpoint has one spender here.
    for (const auto& in : txs_[i].tx->inputs)
      spend_slots_[spend_slot(in.prevout)] = {in.prevout, node};
  }
}

bool CanonicalView::follow(const TxGraph& g, const LocalChain& chain,
                           const LocalChainChangeSet& chain_changes,
                           const TxGraphChangeSet& graph_changes) {
  // Blocks only above the tip the view stood on: no anchor that counted stops counting.
  for (const auto& [height, hash] : chain_changes.blocks)
    if (!hash || height <= tip_height_) return false;
  // An eviction can take a transaction and its descendants out, and let a rival in.
  if (!graph_changes.last_evicted.empty()) return false;
  const auto& nodes = g.nodes();
  if (place_.size() < nodes.size()) place_.resize(nodes.size(), kAbsent);
  auto pos = [&](const TxNode* n) { return static_cast<std::uint32_t>(n - nodes.data()); };
  auto canonical = [&](const TxNode* n) { return place_[pos(n)] != kAbsent; };
  auto node_of = [&](const btc::Txid& id) {
    const auto* n = g.node(id);
    return n && n->tx ? n : nullptr;
  };

  // New transactions: canonical when they spend nothing another transaction spends, nothing but
  // other new ones spends them, and their parents are canonical or new themselves.
  const std::size_t old_count = txs_.size();
  enum : std::uint8_t { kSame, kFresh, kMoved };
  std::vector<std::uint8_t> changed(nodes.size(), kSame);
  for (const auto& [id, tx] : graph_changes.txs) {
    const auto* n = node_of(id);
    if (!n || canonical(n)) return false;
    auto own = anchor_in_chain(*n, chain);
    if (!own && (!n->last_seen || evicted(*n))) return false;
    for (std::uint32_t i = 0; i < n->tx->outputs.size(); ++i)
      for (const auto& child : g.spenders({id, i}))
        if (!graph_changes.txs.contains(child)) return false;
    for (const auto& in : n->tx->inputs) {
      if (g.spenders(in.prevout).size() != 1) return false;
      const auto* parent = node_of(in.prevout.txid);
      if (parent && !canonical(parent) && !graph_changes.txs.contains(parent->txid)) return false;
    }
    changed[pos(n)] = kFresh;
    txs_.push_back({id, &*n->tx, {own, n->first_seen, n->last_seen}, pos(n), own.has_value()});
  }
  for (std::size_t i = old_count; i < txs_.size(); ++i)
    place_[txs_[i].node] = static_cast<std::uint32_t>(i);
  auto entry = [&](const TxNode* n) -> CanonicalTx& { return txs_[place_[pos(n)]]; };

  // Transactions that may now have an anchor in the chain: those given one, and with new blocks
  // those whose anchors reach above the old tip.
  std::vector<const TxNode*> anchored;
  for (const auto& [anchor, id] : graph_changes.anchors)
    if (const auto* n = node_of(id)) anchored.push_back(n);
  if (!chain_changes.empty()) {
    for (const auto& n : nodes)
      if (n.tx && !n.anchors.empty() && n.anchors.rbegin()->block.height > tip_height_)
        anchored.push_back(&n);
  }
  // Each confirmed one with its own anchor passes it to its unconfirmed ancestors, the lowest
  // block (then the smallest txid) first, as a full build hands them out.
  struct Donor {
    const TxNode* node;
    Anchor anchor;
  };
  std::vector<Donor> donors;
  for (const auto* n : anchored) {
    if (changed[pos(n)] == kFresh) continue;
    auto own = anchor_in_chain(*n, chain);
    if (!own) continue;
    if (!canonical(n)) return false;
    CanonicalTx& c = entry(n);
    // Lent by a descendant in the same block before: its own now, in the same place.
    c.own_anchor = true;
    if (c.position.anchor == own) continue;
    c.position.anchor = own;
    changed[pos(n)] = kMoved;
    donors.push_back({n, *own});
  }
  for (std::size_t i = old_count; i < txs_.size(); ++i)
    if (txs_[i].position.anchor) donors.push_back({&nodes[txs_[i].node], *txs_[i].position.anchor});
  std::sort(donors.begin(), donors.end(), [](const Donor& a, const Donor& b) {
    return std::tie(a.anchor.block.height, a.node->txid) <
           std::tie(b.anchor.block.height, b.node->txid);
  });
  donors.erase(std::unique(donors.begin(), donors.end(),
                           [](const Donor& a, const Donor& b) { return a.node == b.node; }),
               donors.end());
  std::vector<const TxNode*> stack;
  for (const auto& d : donors) {
    stack.clear();
    for (const auto& in : d.node->tx->inputs)
      if (const auto* parent = node_of(in.prevout.txid)) stack.push_back(parent);
    while (!stack.empty()) {
      const auto* n = stack.back();
      stack.pop_back();
      if (!canonical(n)) return false;
      if (auto own = anchor_in_chain(*n, chain)) {
        // An ancestor confirmed above its descendant: a full build would hand the descendant's
        // block on through it.
        if (own->block.height > d.anchor.block.height) return false;
        if (own->block.height == d.anchor.block.height && *own != d.anchor) return false;
        continue;
      }
      CanonicalTx& c = entry(n);
      if (c.position.anchor) {
        // Handed out by a donor before this one, with its ancestors.
        if (c.position.anchor->block.height < d.anchor.block.height) continue;
        if (c.position.anchor->block.height == d.anchor.block.height) {
          if (*c.position.anchor != d.anchor) return false;
          continue;
        }
      }
      c.position.anchor = d.anchor;
      c.own_anchor = false;
      if (changed[pos(n)] == kSame) changed[pos(n)] = kMoved;
      for (const auto& in : n->tx->inputs)
        if (const auto* parent = node_of(in.prevout.txid)) stack.push_back(parent);
    }
  }

  // New sightings of the view's transactions move them in the list. An unconfirmed one seen
  // later than a rival wins over it even more; one with a rival is left to a full build.
  auto sighted = [&](const btc::Txid& id) {
    const auto* n = node_of(id);
    if (!n || changed[pos(n)] == kFresh) return true;
    if (!canonical(n)) return false;
    CanonicalTx& c = entry(n);
    if (!c.position.confirmed())
      for (const auto& in : n->tx->inputs)
        if (g.spenders(in.prevout).size() != 1) return false;
    c.position.first_seen = n->first_seen;
    c.position.last_seen = n->last_seen;
    changed[pos(n)] = kMoved;
    return true;
  };
  for (const auto& [id, t] : graph_changes.first_seen)
    if (!sighted(id)) return false;
  for (const auto& [id, t] : graph_changes.last_seen)
    if (!sighted(id)) return false;
  for (std::size_t i = old_count; i < txs_.size(); ++i) {
    const TxNode& n = nodes[txs_[i].node];
    txs_[i].position.first_seen = n.first_seen;
    txs_[i].position.last_seen = n.last_seen;
  }

  // The graph's nodes may have moved with it.
  for (auto& c : txs_) c.tx = &*nodes[c.node].tx;
  index_from(old_count);
  // What changed leaves its place and goes back in order among the rest, which keep theirs; in
  // place, as a sync moves few and a copy of every entry would cost more than the rest.
  std::vector<CanonicalTx> moved;
  for (const auto& c : txs_)
    if (changed[c.node]) moved.push_back(c);
  if (!moved.empty()) {
    auto before = [&](const CanonicalTx& a, const CanonicalTx& b) {
      return placed_before({&nodes[a.node], a.position.anchor},
                           {&nodes[b.node], b.position.anchor});
    };
    txs_.erase(std::remove_if(txs_.begin(), txs_.end(),
                              [&](const CanonicalTx& c) { return changed[c.node] != kSame; }),
               txs_.end());
    std::sort(moved.begin(), moved.end(), before);
    const auto kept = static_cast<std::ptrdiff_t>(txs_.size());
    txs_.insert(txs_.end(), moved.begin(), moved.end());
    std::inplace_merge(txs_.begin(), txs_.begin() + kept, txs_.end(), before);
  }
  tip_height_ = chain.tip().height;
  place_all();
  return true;
}

std::size_t CanonicalView::tx_slot(const btc::Txid& txid) const {
  std::size_t mask = tx_slots_.size() - 1;
  for (std::size_t i = slot_start(TxidHash()(txid), tx_slots_.size());; i = (i + 1) & mask) {
    auto s = tx_slots_[i];
    if (s == 0 || at_node(s - 1).txid == txid) return i;
  }
}

std::size_t CanonicalView::spend_slot(const btc::OutPoint& outpoint) const {
  std::size_t mask = spend_slots_.size() - 1;
  for (std::size_t i = slot_start(OutPointHash()(outpoint), spend_slots_.size());;
       i = (i + 1) & mask) {
    const auto& s = spend_slots_[i];
    if (s.spender == 0 || s.prevout == outpoint) return i;
  }
}

const CanonicalTx* CanonicalView::find(const btc::Txid& txid) const {
  auto s = tx_slots_[tx_slot(txid)];
  return s == 0 ? nullptr : &at_node(s - 1);
}

std::optional<btc::Txid> CanonicalView::spender(const btc::OutPoint& outpoint) const {
  const auto& s = spend_slots_[spend_slot(outpoint)];
  if (s.spender == 0) return std::nullopt;
  return at_node(s.spender - 1).txid;
}

}  // namespace tarnovell::engine
