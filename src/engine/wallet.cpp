#include "engine/wallet.h"

#include <algorithm>
#include <tuple>

namespace tarnovell::engine {

Wallet::Wallet(btc::Network network, KeychainIndex index, LocalChain chain)
    : network_(network), index_(std::move(index)), chain_(std::move(chain)) {}
Wallet::Wallet(Wallet&&) noexcept = default;
Wallet& Wallet::operator=(Wallet&&) noexcept = default;
Wallet::~Wallet() = default;

EngineResult<Wallet> Wallet::create(WalletParams p) {
  WalletChangeSet staged;
  staged.descriptor = p.external.text;
  staged.change_descriptor = p.internal.text;
  staged.network = p.network;
  auto index = KeychainIndex::create(std::move(p.external), std::move(p.internal), p.lookahead, {},
                                     staged.indexer);
  if (!index) return unexpected(index.error());
  auto chain = LocalChain::from_genesis(genesis_hash(p.network), staged.local_chain);
  Wallet w(p.network, std::move(*index), std::move(chain));
  w.staged_ = std::move(staged);
  return w;
}

EngineResult<Wallet> Wallet::load(WalletParams p, WalletChangeSet stored) {
  if (!stored.descriptor || !stored.change_descriptor || !stored.network)
    return fail(ErrorKind::Mismatch, "stored wallet is incomplete");
  if (*stored.descriptor != p.external.text || *stored.change_descriptor != p.internal.text ||
      *stored.network != p.network)
    return fail(ErrorKind::Mismatch, "stored wallet has other descriptors or another network");
  auto chain = LocalChain::from_changeset(stored.local_chain);
  if (!chain) return unexpected(chain.error());
  if (chain->hash_at(0) != genesis_hash(p.network))
    return fail(ErrorKind::Mismatch, "stored chain is of another network");
  WalletChangeSet staged;
  auto index = KeychainIndex::create(std::move(p.external), std::move(p.internal), p.lookahead,
                                     stored.indexer, staged.indexer);
  if (!index) return unexpected(index.error());
  Wallet w(p.network, std::move(*index), std::move(*chain));
  for (const auto& [op, locked] : stored.locked_outpoints)
    if (locked) w.locked_.insert(op);
  for (const auto& [op, out] : stored.tx_graph.txouts)
    if (auto d = w.index_.index_of(out.script_pubkey)) w.index_.mark_used(d->keychain, d->index);
  // The store checked every txid; the graph takes the rows over as they are.
  w.graph_.apply_changeset(std::move(stored.tx_graph));
  for (const auto& [id, tx] : w.graph_.txs())
    if (auto r = w.index_.index_tx(tx, staged.indexer); !r) return unexpected(r.error());
  // What came from the store needs no writing back; only newly derived scripts do.
  w.staged_ = WalletChangeSet{};
  w.staged_.indexer = std::move(staged.indexer);
  for (const auto& [id, index_value] : stored.indexer.last_revealed) {
    auto it = w.staged_.indexer.last_revealed.find(id);
    if (it != w.staged_.indexer.last_revealed.end() && it->second <= index_value)
      w.staged_.indexer.last_revealed.erase(it);
  }
  return w;
}

const CanonicalView& Wallet::canonical() const {
  if (!view_) view_ = std::make_unique<CanonicalView>(graph_, chain_);
  return *view_;
}

const OwnOutputs& Wallet::own_outputs() const {
  const CanonicalView& view = canonical();
  if (!own_ || own_->scripts() != index_.derived_count())
    own_ = std::make_unique<OwnOutputs>(view, index_);
  return *own_;
}

void Wallet::followed(const LocalChainChangeSet& chain, const TxGraphChangeSet& graph) {
  ++revision_;
  if (view_ && !view_->follow(graph_, chain_, chain, graph)) view_.reset();
  if (!view_ || !own_ || own_->scripts() != index_.derived_count()) {
    own_.reset();
    return;
  }
  std::vector<btc::Txid> added;
  added.reserve(graph.txs.size());
  for (const auto& [id, tx] : graph.txs) added.push_back(id);
  own_->add(*view_, index_, graph_, added);
}

WalletChangeSet Wallet::take_staged() {
  return std::exchange(staged_, WalletChangeSet{});
}

void Wallet::restage(WalletChangeSet changes) {
  changes.merge(std::move(staged_));
  staged_ = std::move(changes);
}

EngineResult<std::pair<std::uint32_t, btc::Script>> Wallet::reveal_next_address(Keychain k) {
  ++revision_;
  return index_.reveal_next(k, staged_.indexer);
}

EngineResult<std::pair<std::uint32_t, btc::Script>> Wallet::next_unused_address(Keychain k) {
  ++revision_;
  return index_.next_unused(k, staged_.indexer);
}

EngineResult<btc::Script> Wallet::peek_address(Keychain k, std::uint32_t index) {
  ++revision_;
  return index_.script_at(k, index, staged_.indexer);
}

bool Wallet::mark_used(Keychain k, std::uint32_t index) {
  ++revision_;
  return index_.mark_used(k, index);
}

EngineResult<void> Wallet::reveal_to(Keychain k, std::uint32_t index) {
  ++revision_;
  return index_.reveal_to(k, index, staged_.indexer);
}

EngineResult<bool> Wallet::unmark_used(Keychain k, std::uint32_t index) {
  auto script = index_.scripts(k).find(index);
  if (script != index_.scripts(k).end()) {
    for (const auto& [id, tx] : graph_.txs())
      for (const auto& out : tx.outputs)
        if (out.script_pubkey == script->second)
          return fail(ErrorKind::IndexInUse, "an output pays to this index");
  }
  ++revision_;
  return index_.unmark_used(k, index);
}

std::optional<Derivation> Wallet::derivation_of(const btc::Script& script) const {
  return index_.index_of(script);
}

EngineResult<void> Wallet::apply_graph(const TxGraphChangeSet& g, KeychainChangeSet& keys,
                                       const LocalChainChangeSet& chain) {
  for (const auto& [id, tx] : g.txs) {
    if (btc::txid(tx) != id) {
      if (!chain.empty()) changed();
      return fail(ErrorKind::InvalidRequest, "txid does not match");
    }
  }
  TxGraphChangeSet applied;
  EngineResult<void> result;
  for (const auto& [id, tx] : g.txs) {
    applied.merge(graph_.insert_tx(tx));
    if (result = index_.index_tx(tx, keys); !result) break;
  }
  if (result) {
    for (const auto& [op, out] : g.txouts) {
      applied.merge(graph_.insert_txout(op, out));
      if (auto d = index_.index_of(out.script_pubkey)) index_.mark_used(d->keychain, d->index);
    }
    for (const auto& [anchor, id] : g.anchors) applied.merge(graph_.insert_anchor(id, anchor));
    for (const auto& [id, t] : g.first_seen) applied.merge(graph_.insert_seen_at(id, t));
    for (const auto& [id, t] : g.last_seen) applied.merge(graph_.insert_seen_at(id, t));
    for (const auto& [id, t] : g.last_evicted) applied.merge(graph_.insert_evicted_at(id, t));
  }
  // A sync that brings nothing new keeps the canonical view and the revision, so that nothing
  // built on them is built again.
  if (!applied.empty() || !keys.empty() || !chain.empty()) followed(chain, applied);
  staged_.tx_graph.merge(std::move(applied));
  return result;
}

EngineResult<void> Wallet::apply_update(const Update& u) {
  // Check the chain on a copy first, so a refused update leaves everything as it was.
  LocalChainChangeSet chain_changes;
  if (!u.chain.empty()) {
    LocalChain copy = chain_;
    auto c = copy.apply_update(u.chain);
    if (!c) return unexpected(c.error());
    chain_changes = std::move(*c);
  }
  for (const auto& [id, tx] : u.graph.txs)
    if (btc::txid(tx) != id) return fail(ErrorKind::InvalidRequest, "txid does not match");
  KeychainChangeSet keys;
  for (const auto& [k, index] : u.last_active_indices) {
    if (auto r = index_.reveal_to(k, index, keys); !r) {
      // A keychain revealed before the refused one stays revealed.
      if (!keys.empty()) changed();
      return r;
    }
  }
  chain_.apply_changeset(chain_changes);
  auto r = apply_graph(u.graph, keys, chain_changes);
  staged_.local_chain.merge(std::move(chain_changes));
  staged_.indexer.merge(std::move(keys));
  return r;
}

EngineResult<void> Wallet::apply_unconfirmed_txs(const std::vector<btc::Transaction>& txs,
                                                 std::uint64_t seen_at) {
  TxGraphChangeSet g;
  for (const auto& tx : txs) {
    auto id = btc::txid(tx);
    g.txs.emplace(id, tx);
    g.last_seen[id] = seen_at;
  }
  KeychainChangeSet keys;
  auto r = apply_graph(g, keys);
  staged_.indexer.merge(std::move(keys));
  return r;
}

EngineResult<void> Wallet::apply_evicted_txs(const std::vector<btc::Txid>& txids,
                                             std::uint64_t evicted_at) {
  TxGraphChangeSet g;
  for (const auto& id : txids) g.last_evicted[id] = evicted_at;
  KeychainChangeSet keys;
  return apply_graph(g, keys);
}

void Wallet::lock_outpoint(const btc::OutPoint& op) {
  if (!locked_.insert(op).second) return;
  staged_.locked_outpoints[op] = true;
  ++revision_;
}

void Wallet::unlock_outpoint(const btc::OutPoint& op) {
  if (locked_.erase(op) == 0) return;
  staged_.locked_outpoints[op] = false;
  ++revision_;
}

std::vector<LocalOutput> Wallet::list_outputs() const {
  return own_outputs().list(canonical(), true);
}

std::vector<LocalOutput> Wallet::list_unspent() const {
  return own_outputs().list(canonical(), false);
}

std::optional<std::size_t> Wallet::next_unspent(std::size_t from, OwnCoin& out) const {
  return own_outputs().next_unspent(canonical(), from, out);
}

std::optional<LocalOutput> Wallet::get_utxo(const btc::OutPoint& op) const {
  const auto& view = canonical();
  auto c = view.find(op.txid);
  if (!c || op.vout >= c->tx->outputs.size() || view.spender(op)) return std::nullopt;
  const auto& o = c->tx->outputs[op.vout];
  auto d = index_.index_of(o.script_pubkey);
  if (!d) return std::nullopt;
  return LocalOutput{op, o, d->keychain, d->index, c->position, std::nullopt, is_coinbase(*c->tx)};
}

void add_to_balance(Balance& b, const OwnCoin& o, std::uint32_t tip) {
  const std::uint64_t value = o.value;
  const ChainPosition& pos = o.position;
  if (o.is_coinbase) {
    bool mature = pos.confirmed() && tip >= pos.anchor->block.height &&
                  tip - pos.anchor->block.height + 1 >= kCoinbaseMaturity;
    if (!mature) {
      b.immature += value;
      return;
    }
  }
  if (pos.confirmed()) {
    b.confirmed += value;
  } else if (o.keychain == Keychain::Internal) {
    b.trusted_pending += value;
  } else {
    b.untrusted_pending += value;
  }
}

Balance Wallet::balance() const {
  Balance b;
  const auto tip = chain_.tip().height;
  OwnCoin o;
  for (auto at = next_unspent(0, o); at; at = next_unspent(*at, o)) add_to_balance(b, o, tip);
  return b;
}

SentReceived Wallet::sent_and_received(const btc::Transaction& tx) const {
  SentReceived r;
  for (const auto& in : tx.inputs) {
    const btc::TxOut* prev = graph_.find_txout(in.prevout);
    if (prev && is_mine(prev->script_pubkey)) {
      r.sent += prev->value;
      r.mine = true;
    }
  }
  for (const auto& out : tx.outputs) {
    if (is_mine(out.script_pubkey)) {
      r.received += out.value;
      r.mine = true;
    }
  }
  return r;
}

std::optional<std::uint64_t> Wallet::calculate_fee(const btc::Transaction& tx) const {
  if (is_coinbase(tx)) return 0;
  return btc::transaction_fee(tx, {}, known_outputs());
}

std::optional<std::uint64_t> Wallet::calculate_fee(const btc::Psbt& psbt) const {
  return btc::psbt_fee(psbt, known_outputs());
}

btc::KnownOutput Wallet::known_outputs() const {
  return [this](const btc::OutPoint& op) { return graph_.get_txout(op); };
}

}  // namespace tarnovell::engine
