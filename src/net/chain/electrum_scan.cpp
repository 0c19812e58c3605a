#include "net/chain/electrum_scan.h"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "btc/bytes.h"
#include "btc/hash.h"
#include "engine/hashing.h"
#include "net/chain/chain_proof.h"
#include "net/chain/electrum_headers.h"

namespace tarnovell::net {
namespace {

using engine::BlockId;
using engine::Keychain;

// The most headers one blockchain.block.headers call may ask for.
constexpr std::uint32_t kMaxHeaders = 2016;
// Linked headers below the tip when the agreement lies too far below it.
constexpr std::uint32_t kTipWindow = 10;
constexpr std::size_t kLocalProbe = 10;

std::optional<btc::Txid> txid_of(const Json& v) {
  if (!v.is_string()) return std::nullopt;
  return btc::Txid::from_hex(v.get<std::string>());
}

class Scanner {
 public:
  using Handler = std::function<NetResult<void>(ElectrumResult&)>;

  Scanner(ElectrumClient& client, std::vector<BlockId> local, const KnownTxs* known,
          PrevoutLookup lookup, std::uint64_t now)
      : client_(client),
        local_(std::move(local)),
        known_(known),
        lookup_(std::move(lookup)),
        now_(now) {
    if (known_) listed_.assign(known_->size(), std::nullopt);
  }

  void add(std::string method, Json params, Handler h) {
    calls_.push_back({std::move(method), std::move(params)});
    handlers_.push_back(std::move(h));
  }

  // Adds what the chain part and earlier answers still need.
  void add_followups() {
    if (!tip_asked_) {
      tip_asked_ = true;
      add("blockchain.headers.subscribe", Json::array(), [this](ElectrumResult& r) {
        if (!r) return NetResult<void>(unexpected(r.error()));
        return read_tip(*r);
      });
    }
    if (!agreement_ && probes_open_ == 0 && probed_ < local_.size()) {
      for (std::size_t n = 0; n < kLocalProbe && probed_ < local_.size(); ++n, ++probed_) {
        const BlockId local = local_[probed_];
        ++probes_open_;
        add("blockchain.block.header", Json::array({local.height}),
            [this, local](ElectrumResult& r) -> NetResult<void> {
              --probes_open_;
              if (!r || !r->is_string()) return {};  // above the server's tip: no agreement
              auto h = parse_header_hex(r->get<std::string>());
              if (!h) return net_fail("electrum: bad header");
              if (h->hash == local.hash && (!agreement_ || agreement_->height < local.height))
                agreement_ = local;
              return {};
            });
      }
    }
    // Known confirmations wait for the agreement: at or below it they still stand.
    if (agreement_ || (probes_open_ == 0 && probed_ == local_.size())) {
      for (const auto& [txid, h] : std::exchange(undecided_, {})) {
        const KnownTxs::Tx* k = known_->find(txid);
        const bool standing =
            k && k->block && k->block->height == h && agreement_ && h <= agreement_->height;
        if (!standing) want_proof(txid, h);
      }
    }
    if (agreement_ && tip_ && !window_asked_) {
      window_asked_ = true;
      const std::uint32_t tip = tip_->height;
      std::uint32_t start = agreement_->height + 1;
      if (tip - agreement_->height > kMaxHeaders) start = tip + 1 - kTipWindow;
      if (start <= tip) {
        const std::uint32_t count = tip - start + 1;
        add("blockchain.block.headers", Json::array({start, count}),
            [this, start, count](ElectrumResult& r) -> NetResult<void> {
              if (!r) return unexpected(r.error());
              return read_window(*r, start, count);
            });
      }
    }
    for (const auto& txid : std::exchange(need_tx_, {})) {
      add("blockchain.transaction.get", Json::array({txid.to_hex()}),
          [this, txid](ElectrumResult& r) -> NetResult<void> {
            if (!r) return unexpected(r.error());
            auto tx = read_tx(*r, txid);
            if (!tx) return unexpected(tx.error());
            note_inputs(*tx);
            txs_.emplace(txid, std::move(*tx));
            return {};
          });
    }
    for (const auto& [txid, height] : std::exchange(need_merkle_, {})) {
      add("blockchain.transaction.get_merkle", Json::array({txid.to_hex(), height}),
          [this, txid = txid, height = height](ElectrumResult& r) -> NetResult<void> {
            if (!r) return unexpected(r.error());
            return read_merkle(*r, txid, height);
          });
    }
    for (auto height : std::exchange(need_header_, {})) {
      add("blockchain.block.header", Json::array({height}),
          [this, height](ElectrumResult& r) -> NetResult<void> {
            if (!r) return unexpected(r.error());
            if (!r->is_string()) return net_fail("electrum: bad header");
            auto h = parse_header_hex(r->get<std::string>());
            if (!h) return net_fail("electrum: bad header");
            return put_header(height, *h);
          });
    }
    for (const auto& txid : std::exchange(need_prev_, {})) {
      if (listed(txid) || txs_.contains(txid)) continue;  // a wallet transaction
      add("blockchain.transaction.get", Json::array({txid.to_hex()}),
          [this, txid](ElectrumResult& r) -> NetResult<void> {
            if (!r) return unexpected(r.error());
            auto tx = read_tx(*r, txid);
            if (!tx) return unexpected(tx.error());
            prev_txs_.emplace(txid, std::move(*tx));
            return {};
          });
    }
  }

  // One round trip with everything added; false when nothing was left to ask.
  NetResult<bool> round() {
    add_followups();
    if (calls_.empty()) return false;
    auto calls = std::exchange(calls_, {});
    auto handlers = std::exchange(handlers_, {});
    auto results = client_.batches(calls, kElectrumBatch);
    if (!results) return unexpected(results.error());
    for (std::size_t i = 0; i < handlers.size(); ++i)
      if (auto r = handlers[i]((*results)[i]); !r) return unexpected(r.error());
    // Checked as soon as the answers allow, so that a server listing foreign transactions for
    // every script cannot keep the gap from ever closing.
    if (auto c = check_listed(false); !c) return unexpected(c.error());
    return true;
  }

  // Each listed transaction pays its script or spends an output that paid it. With `final`,
  // what still cannot be decided counts as not touching it.
  NetResult<void> check_listed(bool final) {
    std::vector<std::pair<std::size_t, btc::Txid>> open;
    for (const auto& [slot, txid] : unchecked_) {
      auto it = txs_.find(txid);
      if (it == txs_.end()) {
        if (final || known_) continue;  // a known one was checked when it was stored
        open.push_back({slot, txid});
        continue;
      }
      const btc::Script& script = histories_[slot].script;
      bool pays = false;
      for (const auto& o : it->second.outputs) pays = pays || o.script_pubkey == script;
      if (pays) continue;
      bool spends = false, unresolved = false;
      for (const auto& in : it->second.inputs) {
        auto prev = find_prevout(in.prevout);
        if (!prev) {
          unresolved = true;
          continue;
        }
        spends = spends || prev->script_pubkey == script;
      }
      if (spends) continue;
      if (unresolved && !final) {
        open.push_back({slot, txid});
        continue;
      }
      return net_fail("electrum: a listed transaction does not touch its script");
    }
    unchecked_ = std::move(open);
    return {};
  }

  std::optional<btc::TxOut> find_prevout(const btc::OutPoint& op) const {
    for (const auto* m : {&txs_, &prev_txs_}) {
      auto it = m->find(op.txid);
      if (it != m->end()) {
        if (op.vout < it->second.outputs.size()) return it->second.outputs[op.vout];
        return std::nullopt;
      }
    }
    if (lookup_) return lookup_(op);
    return std::nullopt;
  }

  // A script's history, with the index it was asked for.
  void ask_history(const btc::Script& script, std::function<void(bool used)> done) {
    const std::size_t slot = histories_.size();
    histories_.push_back({script, {}, false});
    ask_history_into(slot, std::move(done));
  }

  // A script whose history was `seen` before: its status decides whether it is asked again.
  void ask_status(const btc::Script& script, const SeenHistory& seen) {
    const std::size_t slot = histories_.size();
    histories_.push_back({script, {}, false});
    add("blockchain.scripthash.subscribe", Json::array({electrum_script_hash(script)}),
        [this, slot, &seen](ElectrumResult& r) -> NetResult<void> {
          if (!r) return unexpected(r.error());
          std::optional<std::string> status;
          if (r->is_string()) {
            status = r->get<std::string>();
            if (status->size() != 64 || !btc::from_hex(*status))
              return net_fail("electrum: bad status");
          } else if (!r->is_null()) {
            return net_fail("electrum: bad status");
          }
          if (status != seen.status) {
            ask_history_into(slot, [](bool) {});
            return {};
          }
          // The status is the hash of the history, so the server lists what it listed before.
          for (const auto& item : seen.items) {
            auto known = note_history(item.txid, item.height);
            if (!known) return unexpected(known.error());
            if (!*known) unchecked_.push_back({slot, item.txid});
          }
          histories_[slot].seen = seen;
          histories_[slot].hashed = true;
          return {};
        });
  }

  // Every asked script's history as the server listed it, moved out once the scan is done.
  ScriptHistories take_histories() {
    ScriptHistories out;
    for (auto& h : histories_) {
      if (!h.hashed) h.seen.status = electrum_status(h.seen.items);
      out.insert_or_assign(std::move(h.script), std::move(h.seen));
    }
    histories_.clear();
    return out;
  }

  NetResult<engine::Update> finish() {
    if (!tip_) return net_fail("electrum: no tip");
    if (!agreement_) return net_fail("electrum: the server's chain does not connect to ours");
    engine::Update u;
    std::map<std::uint32_t, engine::BlockHash> chain;
    chain[agreement_->height] = agreement_->hash;
    for (const auto& [height, header] : headers_) {
      if (height == agreement_->height && header.hash != agreement_->hash)
        return net_fail("electrum: headers disagree with the agreement");
      chain[height] = header.hash;
    }
    for (const auto& [height, hash] : chain) u.chain.push_back({height, hash});

    for (const auto& [txid, height] : heights_) {
      auto tx = txs_.find(txid);
      if (tx != txs_.end()) u.graph.txs.emplace(txid, tx->second);
      if (height <= 0) u.graph.last_seen[txid] = now_;
    }
    // Known transactions the server still lists are not fetched; those it no longer lists:
    // unconfirmed ones left the mempool, and those confirmed in blocks above the agreement went
    // with them.
    for (std::size_t place = 0; place < listed_.size(); ++place) {
      const auto& [txid, block] = known_->txs()[place];
      if (listed_[place]) {
        if (*listed_[place] <= 0) u.graph.last_seen[txid] = now_;
      } else if (!block || block->height > agreement_->height) {
        u.graph.last_evicted[txid] = now_;
      }
    }
    for (const auto& [txid, proof] : proofs_) {
      auto h = headers_.find(proof.first);
      if (h == headers_.end()) return net_fail("electrum: header missing");
      if (h->second.merkle_root != proof.second)
        return net_fail("electrum: merkle proof does not match the header");
      u.graph.anchors.insert({engine::Anchor{{proof.first, h->second.hash}, h->second.time}, txid});
    }
    if (auto c = check_listed(true); !c) return unexpected(c.error());
    for (const auto& [txid, tx] : txs_) {
      for (const auto& in : tx.inputs) {
        auto p = prev_txs_.find(in.prevout.txid);
        if (p == prev_txs_.end()) continue;
        if (in.prevout.vout >= p->second.outputs.size())
          return net_fail("electrum: an input spends an output that does not exist");
        u.graph.txouts[in.prevout] = p->second.outputs[in.prevout.vout];
      }
    }
    return u;
  }

 private:
  void ask_history_into(std::size_t slot, std::function<void(bool used)> done) {
    add("blockchain.scripthash.get_history",
        Json::array({electrum_script_hash(histories_[slot].script)}),
        [this, slot, done = std::move(done)](ElectrumResult& r) -> NetResult<void> {
          if (!r) return unexpected(r.error());
          if (!r->is_array()) return net_fail("electrum: bad history");
          for (const auto& item : *r) {
            if (!item.is_object()) return net_fail("electrum: bad history");
            auto t = item.find("tx_hash");
            auto h = item.find("height");
            if (t == item.end() || h == item.end() || !h->is_number_integer())
              return net_fail("electrum: bad history");
            auto txid = txid_of(*t);
            if (!txid) return net_fail("electrum: bad history");
            const std::int64_t height = h->get<std::int64_t>();
            if (height > 0xffffffffLL) return net_fail("electrum: bad history");
            if (auto r2 = take_history_item(slot, *txid, height); !r2) return r2;
          }
          done(!r->empty());
          return {};
        });
  }

  NetResult<void> take_history_item(std::size_t slot, const btc::Txid& txid, std::int64_t height) {
    auto known = note_history(txid, height);
    if (!known) return unexpected(known.error());
    histories_[slot].seen.items.push_back({txid, height});
    // A known one was checked when it was stored.
    if (!*known) unchecked_.push_back({slot, txid});
    return {};
  }

  NetResult<void> read_tip(const Json& r) {
    auto t = read_electrum_tip(r);
    if (!t) return unexpected(t.error());
    tip_ = BlockId{t->height, t->header.hash};
    return put_header(tip_->height, t->header);
  }

  NetResult<void> read_window(const Json& r, std::uint32_t start, std::uint32_t count) {
    auto headers = read_electrum_headers(r);
    if (!headers) return unexpected(headers.error());
    if (headers->size() != count) return net_fail("electrum: headers missing");
    std::optional<engine::BlockHash> prev;
    if (start == agreement_->height + 1) prev = agreement_->hash;
    for (std::uint32_t i = 0; i < count; ++i) {
      const BlockHeader& h = (*headers)[i];
      if (prev && h.prev != prev->bytes) return net_fail("electrum: headers do not connect");
      prev = h.hash;
      if (auto p = put_header(start + i, h); !p) return p;
    }
    return {};
  }

  NetResult<btc::Transaction> read_tx(const Json& r, const btc::Txid& txid) {
    if (!r.is_string()) return net_fail("electrum: bad transaction");
    auto tx = btc::parse_transaction_hex(r.get<std::string>());
    if (!tx) return net_fail("electrum: bad transaction");
    if (txids_(*tx) != txid) return net_fail("electrum: transaction does not hash to its txid");
    return std::move(*tx);
  }

  NetResult<void> read_merkle(const Json& r, const btc::Txid& txid, std::uint32_t height) {
    if (!r.is_object()) return net_fail("electrum: bad merkle proof");
    auto bh = r.find("block_height");
    auto merkle = r.find("merkle");
    auto pos = r.find("pos");
    if (bh == r.end() || merkle == r.end() || pos == r.end() || !bh->is_number_unsigned() ||
        !merkle->is_array() || !pos->is_number_unsigned() || merkle->size() > 64)
      return net_fail("electrum: bad merkle proof");
    if (bh->get<std::uint64_t>() != height)
      return net_fail("electrum: merkle proof for another block");
    std::vector<btc::Hash256> branch;
    for (const auto& m : *merkle) {
      auto h = electrum_hash(m);
      if (!h) return net_fail("electrum: bad merkle proof");
      branch.push_back(*h);
    }
    auto root = merkle_root_of(txid, branch, pos->get<std::uint64_t>(), &merkle_memo_);
    if (!root) return net_fail("electrum: bad merkle proof");
    proofs_[txid] = {height, *root};
    if (!headers_.contains(height) && asked_headers_.insert(height).second)
      need_header_.insert(height);
    return {};
  }

  // The merkle proof and, in the same round, the header it is checked against.
  void want_proof(const btc::Txid& txid, std::uint32_t height) {
    need_merkle_[txid] = height;
    if (!headers_.contains(height) && asked_headers_.insert(height).second)
      need_header_.insert(height);
  }

  NetResult<void> put_header(std::uint32_t height, const BlockHeader& h) {
    auto [it, fresh] = headers_.emplace(height, h);
    if (!fresh && it->second.hash != h.hash) return net_fail("electrum: headers disagree");
    return {};
  }

  // Whether the wallet holds the transaction.
  NetResult<bool> note_history(const btc::Txid& txid, std::int64_t height) {
    const KnownTxs::Tx* known = known_ ? known_->find(txid) : nullptr;
    std::int64_t listed_height = height;
    bool fresh = true;
    if (known) {
      auto& l = listed_[known_->place_of(*known)];
      fresh = !l;
      if (fresh) l = height;
      listed_height = *l;
    } else {
      auto [it, added] = heights_.emplace(txid, height);
      fresh = added;
      listed_height = it->second;
    }
    if (!fresh) {
      if (listed_height != height && !(listed_height <= 0 && height <= 0))
        return net_fail("electrum: histories disagree on a height");
      return known != nullptr;
    }
    if (!known) need_tx_.insert(txid);
    if (height > 0) {
      const auto h = static_cast<std::uint32_t>(height);
      if (known && known->block && known->block->height == h)
        undecided_.push_back({txid, h});
      else
        want_proof(txid, h);
    }
    return known != nullptr;
  }

  // Listed by some script so far.
  bool listed(const btc::Txid& txid) const {
    if (const KnownTxs::Tx* k = known_ ? known_->find(txid) : nullptr)
      return listed_[known_->place_of(*k)].has_value();
    return heights_.contains(txid);
  }

  void note_inputs(const btc::Transaction& tx) {
    for (const auto& in : tx.inputs) {
      if (in.prevout.txid == btc::Txid{} && in.prevout.vout == 0xffffffff) continue;  // coinbase
      if (txs_.contains(in.prevout.txid) || prev_txs_.contains(in.prevout.txid)) continue;
      if (lookup_ && lookup_(in.prevout)) continue;
      need_prev_.insert(in.prevout.txid);
    }
  }

  ElectrumClient& client_;
  std::vector<BlockId> local_;  // highest first
  const KnownTxs* known_;
  PrevoutLookup lookup_;
  std::uint64_t now_;

  std::vector<ElectrumCall> calls_;
  std::vector<Handler> handlers_;

  bool tip_asked_ = false;
  bool window_asked_ = false;
  std::optional<BlockId> tip_;
  std::optional<BlockId> agreement_;
  std::size_t probed_ = 0;
  int probes_open_ = 0;
  std::map<std::uint32_t, BlockHeader> headers_;
  std::set<std::uint32_t> asked_headers_;

  struct AskedScript {
    btc::Script script;
    SeenHistory seen;
    bool hashed = false;  // its status is the one seen before
  };
  std::vector<AskedScript> histories_;
  // The height each listed transaction was listed at: for the wallet's, by their place among
  // the known ones; the rest hashed, not ordered.
  std::vector<std::optional<std::int64_t>> listed_;
  std::unordered_map<btc::Txid, std::int64_t, engine::TxidHash> heights_;
  std::set<btc::Txid> need_tx_;
  std::map<btc::Txid, std::uint32_t> need_merkle_;
  std::set<std::uint32_t> need_header_;
  std::set<btc::Txid> need_prev_;
  std::map<btc::Txid, btc::Transaction> txs_;
  std::map<btc::Txid, btc::Transaction> prev_txs_;
  std::map<btc::Txid, std::pair<std::uint32_t, btc::Hash256>> proofs_;
  MerkleMemo merkle_memo_;
  btc::TxidHasher txids_;  // one context for the thousands a scan re-hashes
  std::vector<std::pair<std::size_t, btc::Txid>> unchecked_;  // history slot, txid
  std::vector<std::pair<btc::Txid, std::uint32_t>> undecided_;
};

}  // namespace

std::optional<std::string> electrum_status(const std::vector<HistoryItem>& history) {
  if (history.empty()) return std::nullopt;
  std::string text;
  for (const auto& item : history) {
    text += item.txid.to_hex();
    text += ':';
    text += std::to_string(item.height);
    text += ':';
  }
  const auto h =
      btc::sha256(btc::ByteSpan(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  return btc::to_hex(h);
}

NetResult<engine::Update> electrum_full_scan(ElectrumClient& client,
                                             const engine::FullScanRequest& request,
                                             std::uint64_t now_unix, ScriptHistories* histories,
                                             const KnownTxs* known, const PrevoutLookup& prevout) {
  Scanner s(client, request.local_chain, known, prevout, now_unix);
  std::vector<GapWalk> walks = gap_walks(request, true);
  for (;;) {
    for (auto& w : walks) {
      if (w.done) continue;
      // The gap counts from the wallet's own transactions too: a wallet scanned before asks all
      // its scripts in one round trip.
      const std::uint32_t until = w.until();
      if (w.next >= until) {
        w.done = true;
        continue;
      }
      // The whole window up to the gap goes out at once, in batches of 10; a script beyond the
      // gap stays unasked until an answer moves the gap.
      while (w.next < until) {
        auto script = (*w.derive)(w.next);
        if (!script) {
          w.done = true;
          break;
        }
        const std::uint32_t index = w.next++;
        GapWalk* wp = &w;
        s.ask_history(*script, [wp, index](bool used) {
          if (used) wp->used(index);
        });
      }
    }
    auto more = s.round();
    if (!more) return unexpected(more.error());
    if (!*more) break;
  }
  auto u = s.finish();
  if (!u) return u;
  report_last_active(walks, *u);
  if (histories) *histories = s.take_histories();
  return u;
}

NetResult<engine::Update> electrum_sync(ElectrumClient& client, const engine::SyncRequest& request,
                                        const KnownTxs& known, const PrevoutLookup& prevout,
                                        std::uint64_t now_unix, const ScriptHistories& seen,
                                        ScriptHistories* histories) {
  Scanner s(client, request.local_chain, &known, prevout, now_unix);
  for (const auto& script : request.scripts) {
    auto it = seen.find(script);
    if (it != seen.end())
      s.ask_status(script, it->second);
    else
      s.ask_history(script, [](bool) {});
  }
  for (;;) {
    auto more = s.round();
    if (!more) return unexpected(more.error());
    if (!*more) break;
  }
  auto u = s.finish();
  if (u && histories) *histories = s.take_histories();
  return u;
}

}  // namespace tarnovell::net
