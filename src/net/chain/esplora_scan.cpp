#include "net/chain/esplora_scan.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>

#include "base/json.h"
#include "btc/hash.h"
#include "net/chain/chain_proof.h"
#include "net/chain/esplora_json.h"

namespace tarnovell::net {
namespace {

using engine::BlockId;
using engine::Keychain;

constexpr std::size_t kChainPage = 25;  // confirmed transactions per history page

// Runs the jobs on kEsploraParallel threads, each taking the next job as soon as it is done with
// one, so that a slow answer holds up only its own thread; no job starts after one failed. The
// first failure, if any.
NetResult<void> parallel(std::vector<std::function<NetResult<void>()>>& jobs) {
  std::vector<NetResult<void>> results(jobs.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> failed{false};
  auto work = [&] {
    for (std::size_t i = 0; !failed && (i = next++) < jobs.size();) {
      results[i] = jobs[i]();
      if (!results[i]) failed = true;
    }
  };
  {
    std::vector<std::jthread> threads;
    for (std::size_t k = 1; k < std::min(jobs.size(), kEsploraParallel); ++k)
      threads.emplace_back(work);
    work();
  }
  for (auto& r : results)
    if (!r) return r;
  return {};
}

// A page after which the older ones are already held.
using EsploraPageEnd = std::function<bool(const EsploraTx&)>;

// Every transaction of a script, newest first, following the confirmed pages; with `enough`,
// no page after one holding a transaction it accepts.
NetResult<std::vector<EsploraTx>> script_txs(const EsploraClient& c, const btc::Script& script,
                                             const EsploraPageEnd& enough = {}) {
  const std::string base = "/scripthash/" + electrum_script_hash(script) + "/txs";
  std::vector<EsploraTx> out;
  std::string path = base;
  for (int page = 0; page < 100'000; ++page) {
    auto doc = c.get_json(path);
    if (!doc) return unexpected(doc.error());
    if (!doc->is_array()) return net_fail("esplora: bad history");
    std::size_t confirmed = 0;
    std::optional<btc::Txid> last;
    bool held = false;
    for (const auto& e : *doc) {
      auto tx = parse_esplora_tx(e);
      if (!tx) return unexpected(tx.error());
      // Each listed transaction must pay the script or spend an output that paid it.
      bool touches = false;
      for (const auto& o : tx->tx.outputs) touches = touches || o.script_pubkey == script;
      for (const auto& p : tx->prevouts) touches = touches || (p && p->script_pubkey == script);
      if (!touches) return net_fail("esplora: a listed transaction does not touch its script");
      if (tx->status.confirmed) {
        ++confirmed;
        last = tx->txid;
      }
      held = held || (enough && enough(*tx));
      out.push_back(std::move(*tx));
    }
    if (confirmed < kChainPage || !last || held) return out;
    path = base + "/chain/" + last->to_hex();
  }
  return net_fail("esplora: history too long");
}

// A script's counts and sums as its complete list of transactions gives them, the way an Esplora
// server counts them: outputs paying it and inputs spending such outputs.
EsploraScriptStats esplora_stats_of(const btc::Script& script, const std::vector<EsploraTx>& txs) {
  EsploraScriptStats st;
  for (const auto& t : txs) {
    EsploraTxoStats& part = t.status.confirmed ? st.chain : st.mempool;
    ++part.tx_count;
    for (const auto& o : t.tx.outputs) {
      if (o.script_pubkey != script) continue;
      ++part.funded_txo_count;
      part.funded_txo_sum += o.value;
    }
    for (const auto& p : t.prevouts) {
      if (!p || p->script_pubkey != script) continue;
      ++part.spent_txo_count;
      part.spent_txo_sum += p->value;
    }
  }
  return st;
}

class Collector {
 public:
  Collector(const EsploraClient& c, std::vector<BlockId> local, const KnownTxs* known,
            std::uint64_t now)
      : c_(c), local_(std::move(local)), known_(known), now_(now) {}

  NetResult<void> chain_start() {
    auto doc = c_.get_json("/blocks");
    if (!doc) return unexpected(doc.error());
    if (!doc->is_array() || doc->empty()) return net_fail("esplora: bad block list");
    std::optional<EsploraBlock> above;
    for (const auto& e : *doc) {
      auto b = parse_esplora_block(e);
      if (!b) return unexpected(b.error());
      if (above && (above->block.height != b->block.height + 1 || above->previous != b->block.hash))
        return net_fail("esplora: blocks do not connect");
      recent_[b->block.height] = b->block.hash;
      above = *b;
    }
    // Where our chain and the server's agree: the highest local block it still has.
    for (std::size_t i = 0; i < local_.size() && !agreement_;) {
      std::vector<std::function<NetResult<void>()>> jobs;
      std::vector<std::optional<engine::BlockHash>> hashes(kEsploraParallel);
      std::vector<BlockId> asked;
      for (; i < local_.size() && asked.size() < kEsploraParallel; ++i) {
        const BlockId local = local_[i];
        if (auto r = recent_.find(local.height); r != recent_.end()) {
          if (r->second == local.hash) {
            agreement_ = local;
            break;
          }
          continue;
        }
        if (!recent_.empty() && local.height > recent_.rbegin()->first) continue;  // above tip
        const std::size_t slot = asked.size();
        asked.push_back(local);
        jobs.push_back([this, local, slot, &hashes]() -> NetResult<void> {
          auto t = c_.get_text("/block-height/" + std::to_string(local.height));
          if (!t)
            return t.error().reason.starts_with("status: 404") ? NetResult<void>{}
                                                               : unexpected(t.error());
          hashes[slot] = engine::BlockHash::from_hex(*t);
          return {};
        });
      }
      if (agreement_) break;
      if (!jobs.empty())
        if (auto r = parallel(jobs); !r) return r;
      for (std::size_t k = 0; k < asked.size() && !agreement_; ++k)
        if (hashes[k] && *hashes[k] == asked[k].hash) agreement_ = asked[k];
    }
    if (!agreement_) return net_fail("esplora: the server's chain does not connect to ours");
    return {};
  }

  // Adds one script's transactions; false when it had none.
  NetResult<bool> add(const std::vector<EsploraTx>& txs) {
    std::lock_guard lock(m_);
    for (const auto& t : txs) {
      if (!seen_.insert(t.txid).second) continue;
      if (t.status.confirmed) {
        auto [it, fresh] = anchors_.emplace(t.status.block.height, t.status.block.hash);
        if (!fresh && it->second != t.status.block.hash)
          return net_fail("esplora: blocks disagree");
      }
      // A transaction the wallet holds comes along only with its new place (a block, or seen
      // in the mempool again), so that a sync's update is what changed.
      const KnownTxs::Tx* k = known_ ? known_->find(t.txid) : nullptr;
      const bool known = k != nullptr;
      if (known && t.status.confirmed && k->block == t.status.block) continue;
      if (!known) {
        update_.graph.txs.emplace(t.txid, t.tx);
        for (std::size_t i = 0; i < t.prevouts.size(); ++i)
          if (t.prevouts[i]) update_.graph.txouts[t.tx.inputs[i].prevout] = *t.prevouts[i];
      }
      if (t.status.confirmed)
        update_.graph.anchors.insert({engine::Anchor{t.status.block, t.status.block_time}, t.txid});
      else
        update_.graph.last_seen[t.txid] = now_;
    }
    return !txs.empty();
  }

  NetResult<engine::Update> finish() {
    std::map<std::uint32_t, engine::BlockHash> chain = recent_;
    for (const auto& [h, hash] : anchors_) {
      auto [it, fresh] = chain.emplace(h, hash);
      if (!fresh && it->second != hash) return net_fail("esplora: blocks disagree");
    }
    auto [it, fresh] = chain.emplace(agreement_->height, agreement_->hash);
    if (!fresh && it->second != agreement_->hash) return net_fail("esplora: blocks disagree");
    for (const auto& [h, hash] : chain) update_.chain.push_back({h, hash});
    if (known_) {
      for (const auto& [txid, block] : known_->txs()) {
        if (seen_.contains(txid)) continue;
        if (!block || block->height > agreement_->height) update_.graph.last_evicted[txid] = now_;
      }
    }
    return std::move(update_);
  }

  const EsploraClient& client() const { return c_; }
  const BlockId& agreement() const { return *agreement_; }

 private:
  const EsploraClient& c_;
  std::vector<BlockId> local_;
  const KnownTxs* known_;
  std::uint64_t now_;
  std::map<std::uint32_t, engine::BlockHash> recent_;
  std::optional<BlockId> agreement_;
  std::mutex m_;
  std::set<btc::Txid> seen_;
  std::map<std::uint32_t, engine::BlockHash> anchors_;
  engine::Update update_;
};

}  // namespace

NetResult<engine::Update> esplora_full_scan(const EsploraClient& client,
                                            const engine::FullScanRequest& request,
                                            std::uint64_t now_unix, std::uint64_t* rounds,
                                            ScriptStats* stats) {
  Collector col(client, request.local_chain, nullptr, now_unix);
  if (auto r = col.chain_start(); !r) return unexpected(r.error());
  // The gap counts from the server's answers alone. kEsploraParallel threads each ask the next
  // script of the walks in turn as soon as their last answer is in; a thread with nothing to ask
  // waits while answers it may move a walk by are still out.
  std::vector<GapWalk> walks = gap_walks(request, false);
  std::mutex m;
  std::condition_variable answered;
  std::size_t out = 0, turn = 0;
  std::vector<std::uint64_t> asked(kEsploraParallel, 0);
  std::optional<NetError> failure;
  auto work = [&](std::size_t worker) {
    std::unique_lock lock(m);
    for (;;) {
      if (failure) return;
      GapWalk* walk = nullptr;
      for (std::size_t k = 0; k < walks.size() && !walk; ++k) {
        GapWalk& w = walks[(turn + k) % walks.size()];
        if (!w.done && w.next < w.until()) walk = &w;
      }
      if (!walk) {
        if (out == 0) {
          answered.notify_all();
          return;
        }
        answered.wait(lock);
        continue;
      }
      turn = static_cast<std::size_t>(walk - walks.data() + 1) % walks.size();
      auto script = (*walk->derive)(walk->next);
      if (!script) {
        walk->done = true;
        continue;
      }
      const std::uint32_t index = walk->next++;
      ++out;
      ++asked[worker];
      lock.unlock();
      auto txs = script_txs(client, *script);
      NetResult<bool> used = txs ? col.add(*txs) : NetResult<bool>(unexpected(txs.error()));
      lock.lock();
      --out;
      if (!used) {
        if (!failure) failure = used.error();
      } else {
        if (stats) (*stats)[*script] = esplora_stats_of(*script, *txs);
        if (*used) walk->used(index);
      }
      answered.notify_all();
    }
  };
  {
    std::vector<std::jthread> threads;
    for (std::size_t k = 1; k < kEsploraParallel; ++k) threads.emplace_back(work, k);
    work(0);
  }
  if (failure) return unexpected(*failure);
  // The requests one thread made after another: the waves of a scan that asks four at a time.
  if (rounds) *rounds += *std::max_element(asked.begin(), asked.end());
  auto u = col.finish();
  if (!u) return u;
  report_last_active(walks, *u);
  return u;
}

NetResult<engine::Update> esplora_sync(const EsploraClient& client,
                                       const engine::SyncRequest& request, const KnownTxs& known,
                                       std::uint64_t now_unix, const ScriptStats& seen,
                                       ScriptStats* stats) {
  Collector col(client, request.local_chain, &known, now_unix);
  if (auto r = col.chain_start(); !r) return unexpected(r.error());
  const BlockId agreement = col.agreement();
  // Blocks of ours the server no longer has: every confirmation above them is in doubt.
  const bool lost_blocks = !request.local_chain.empty() && request.local_chain.front() != agreement;

  std::vector<EsploraScriptStats> now(request.scripts.size());
  std::vector<std::function<NetResult<void>()>> jobs;
  for (std::size_t i = 0; i < request.scripts.size(); ++i) {
    jobs.push_back([&, i]() -> NetResult<void> {
      auto doc = client.get_json("/scripthash/" + electrum_script_hash(request.scripts[i]));
      if (!doc) return unexpected(doc.error());
      auto st = parse_esplora_script_stats(*doc);
      if (!st) return unexpected(st.error());
      now[i] = *st;
      return {};
    });
  }
  if (auto r = parallel(jobs); !r) return unexpected(r.error());

  // Older transactions than one held in a block both chains share are held too.
  const EsploraPageEnd enough = [&](const EsploraTx& t) {
    if (!t.status.confirmed || t.status.block.height > agreement.height) return false;
    const KnownTxs::Tx* k = known.find(t.txid);
    return k && k->block == t.status.block;
  };
  jobs.clear();
  for (std::size_t i = 0; i < request.scripts.size(); ++i) {
    const btc::Script& script = request.scripts[i];
    auto before = seen.find(script);
    // The mempool may replace a payment by one of the same amount, so whatever waits there is
    // looked at again.
    const bool moved = lost_blocks || before == seen.end() || before->second != now[i] ||
                       before->second.mempool.tx_count > 0 || now[i].mempool.tx_count > 0;
    if (!moved) continue;
    jobs.push_back([&, &script = script]() -> NetResult<void> {
      auto txs = script_txs(client, script, enough);
      if (!txs) return unexpected(txs.error());
      auto used = col.add(*txs);
      if (!used) return unexpected(used.error());
      return {};
    });
  }
  if (auto r = parallel(jobs); !r) return unexpected(r.error());
  auto u = col.finish();
  if (u && stats) {
    stats->clear();
    for (std::size_t i = 0; i < request.scripts.size(); ++i) (*stats)[request.scripts[i]] = now[i];
  }
  return u;
}

}  // namespace tarnovell::net
