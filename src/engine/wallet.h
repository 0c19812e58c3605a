// A descriptor wallet: its two keychains, local chain, transaction graph and frozen outpoints,
// with every change staged as a changeset until the caller takes it for the store. No I/O:
// chain sources hand in updates as values, and the store writes what take_staged() returns.
#pragma once

#include <memory>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "btc/fee.h"
#include "btc/network.h"
#include "engine/canonical_view.h"
#include "engine/changeset.h"
#include "engine/error.h"
#include "engine/keychain_index.h"
#include "engine/local_chain.h"
#include "engine/own_outputs.h"
#include "engine/tx_graph.h"

namespace tarnovell::engine {

struct WalletParams {
  KeychainDescriptor external;
  KeychainDescriptor internal;
  btc::Network network = btc::Network::Bitcoin;
  std::uint32_t lookahead = kDefaultLookahead;
};

// What a scan or sync found: chain checkpoints that must connect to the local chain, graph
// data (transactions, floating outputs, anchors, seen and evicted times) and per keychain the
// highest index that has transactions.
struct Update {
  std::vector<BlockId> chain;  // empty: no chain data
  TxGraphChangeSet graph;
  std::map<Keychain, std::uint32_t> last_active_indices;
};

struct Balance {
  std::uint64_t immature = 0;
  std::uint64_t trusted_pending = 0;
  std::uint64_t untrusted_pending = 0;
  std::uint64_t confirmed = 0;
  std::uint64_t total() const { return immature + trusted_pending + untrusted_pending + confirmed; }
  friend bool operator==(const Balance&, const Balance&) = default;
};

// Adds one unspent output of the wallet where it counts at the tip height `tip`.
void add_to_balance(Balance& b, const OwnCoin& o, std::uint32_t tip);

struct SentReceived {
  std::uint64_t sent = 0;      // value of the wallet's outputs the transaction spends
  std::uint64_t received = 0;  // value of its outputs paying to the wallet
  bool mine = false;           // it pays to the wallet or spends one of its outputs, of any value
};

inline constexpr std::uint32_t kCoinbaseMaturity = 100;

class Wallet {
 public:
  // A new wallet with the genesis checkpoint of the network; everything is staged.
  static EngineResult<Wallet> create(WalletParams params);
  // The wallet a store held. Mismatch when the stored descriptors or network differ from the
  // parameters or any of them is missing.
  static EngineResult<Wallet> load(WalletParams params, WalletChangeSet stored);

  Wallet(Wallet&&) noexcept;
  Wallet& operator=(Wallet&&) noexcept;
  ~Wallet();

  btc::Network network() const { return network_; }
  const LocalChain& local_chain() const { return chain_; }
  BlockId tip() const { return chain_.tip(); }
  const TxGraph& tx_graph() const { return graph_; }
  const KeychainIndex& index() const { return index_; }
  // Kept up to date with each change, or built again after it; valid until the next one.
  const CanonicalView& canonical() const;
  // Moves on with every change to the wallet's transactions, chain, scripts or frozen coins, and
  // only then: what is built from the wallet at one revision holds while it stays the same.
  std::uint64_t revision() const { return revision_; }

  const WalletChangeSet& staged() const { return staged_; }
  WalletChangeSet take_staged();
  // Stages changes again that could not be written (they go before anything staged since).
  void restage(WalletChangeSet changes);

  // Addresses, as output scripts with their index.
  EngineResult<std::pair<std::uint32_t, btc::Script>> reveal_next_address(Keychain k);
  EngineResult<std::pair<std::uint32_t, btc::Script>> next_unused_address(Keychain k);
  EngineResult<btc::Script> peek_address(Keychain k, std::uint32_t index);
  bool mark_used(Keychain k, std::uint32_t index);
  // Reveals a keychain up to an index (e.g. a change index a send reserved).
  EngineResult<void> reveal_to(Keychain k, std::uint32_t index);
  // Gives an index back (a change address reserved by a dropped send); answers whether it was
  // marked used. Refused with IndexInUse when an output paying to it is in the graph.
  EngineResult<bool> unmark_used(Keychain k, std::uint32_t index);
  std::optional<Derivation> derivation_of(const btc::Script& script) const;
  bool is_mine(const btc::Script& script) const { return derivation_of(script).has_value(); }

  // Applies a scan's result. The chain part must connect, else nothing is applied.
  EngineResult<void> apply_update(const Update& update);
  // Records transactions seen unconfirmed at Unix time `seen_at` (e.g. just broadcast).
  EngineResult<void> apply_unconfirmed_txs(const std::vector<btc::Transaction>& txs,
                                           std::uint64_t seen_at);
  EngineResult<void> apply_evicted_txs(const std::vector<btc::Txid>& txids,
                                       std::uint64_t evicted_at);

  // Frozen coins: never chosen by automatic coin selection.
  void lock_outpoint(const btc::OutPoint& op);
  void unlock_outpoint(const btc::OutPoint& op);
  bool is_locked(const btc::OutPoint& op) const { return locked_.contains(op); }
  const std::set<btc::OutPoint>& locked_outpoints() const { return locked_; }

  // The wallet's outputs in canonical transactions, ordered by keychain, derivation index and
  // outpoint; list_unspent keeps only those no canonical transaction spends.
  std::vector<LocalOutput> list_outputs() const;
  std::vector<LocalOutput> list_unspent() const;
  // A walk over list_unspent's outputs, without their scripts and without the copy: see
  // OwnOutputs::next_unspent.
  std::optional<std::size_t> next_unspent(std::size_t from, OwnCoin& out) const;
  std::optional<LocalOutput> get_utxo(const btc::OutPoint& op) const;
  // Unconfirmed outputs on the internal keychain count as trusted pending.
  Balance balance() const;

  SentReceived sent_and_received(const btc::Transaction& tx) const;
  // Inputs minus outputs by btc::transaction_fee with the graph's outputs as the wallet's
  // records; none when a spent output is unknown, a sum exceeds the money supply or outputs
  // exceed inputs. A coinbase pays none.
  std::optional<std::uint64_t> calculate_fee(const btc::Transaction& tx) const;
  // The same for a PSBT (btc::psbt_fee): its previous transactions stand in for outputs the
  // graph lacks, and any of its records that contradicts the graph makes the fee unknown.
  std::optional<std::uint64_t> calculate_fee(const btc::Psbt& psbt) const;
  // The graph's outputs as the record btc's fee and extraction weigh a PSBT against. Valid
  // while the wallet is.
  btc::KnownOutput known_outputs() const;

 private:
  Wallet(btc::Network network, KeychainIndex index, LocalChain chain);
  // `chain` is what the caller changed in the chain just before.
  EngineResult<void> apply_graph(const TxGraphChangeSet& graph, KeychainChangeSet& keys,
                                 const LocalChainChangeSet& chain = {});
  void changed() {
    view_.reset();
    own_.reset();
    ++revision_;
  }
  // A change to the chain and graph: the view follows it where it can.
  void followed(const LocalChainChangeSet& chain, const TxGraphChangeSet& graph);
  const OwnOutputs& own_outputs() const;

  btc::Network network_;
  KeychainIndex index_;
  LocalChain chain_;
  TxGraph graph_;
  std::set<btc::OutPoint> locked_;
  WalletChangeSet staged_;
  mutable std::unique_ptr<CanonicalView> view_;
  // Made from view_, and kept or dropped with it.
  mutable std::unique_ptr<OwnOutputs> own_;
  std::uint64_t revision_ = 0;
};

}  // namespace tarnovell::engine
