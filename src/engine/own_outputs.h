// The wallet's outputs in a canonical view, in the order the wallet lists them (keychain,
// derivation index, outpoint), each with whether the view spends it. Made once for a view and
// kept up to date as the view follows a change, so that listing the coins after a sync does not
// look every output's script up again.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/canonical_view.h"
#include "engine/keychain_index.h"
#include "engine/tx_graph.h"

namespace tarnovell::engine {

// An output of the wallet's canonical transactions that pays to one of its scripts.
struct LocalOutput {
  btc::OutPoint outpoint;
  btc::TxOut txout;
  Keychain keychain;
  std::uint32_t derivation_index;
  ChainPosition position;
  std::optional<btc::Txid> spent_by;
  bool is_coinbase = false;
};

// An unspent output as a walk over the wallet's coins reads it: a LocalOutput but for the
// script, which costs a walk most of its time to fetch from the transaction and which the coin
// lists need only the first time they show its address (TxGraph::find_txout gives it).
struct OwnCoin {
  btc::OutPoint outpoint;
  std::uint64_t value = 0;
  Keychain keychain = Keychain::External;
  std::uint32_t derivation_index = 0;
  ChainPosition position;
  bool is_coinbase = false;
};

bool is_coinbase(const btc::Transaction& tx);

class OwnOutputs {
 public:
  OwnOutputs(const CanonicalView& view, const KeychainIndex& index);

  // The view has just taken these transactions in, and nothing else changed but positions: their
  // outputs to the wallet join the list and the wallet's outputs they spend are spent.
  void add(const CanonicalView& view, const KeychainIndex& index, const TxGraph& graph,
           std::span<const btc::Txid> added);

  // The outputs as the view places them now; spent ones only when asked for.
  std::vector<LocalOutput> list(const CanonicalView& view, bool with_spent) const;
  // One step of the walk over the unspent ones, in the same order, without a copy of the list:
  // the first at or after place `from`, written into `out`, and the place after it; nullopt once
  // none is left.
  std::optional<std::size_t> next_unspent(const CanonicalView& view, std::size_t from,
                                          OwnCoin& out) const;
  // The index's number of derived scripts the list was made with: with more, more may be mine.
  std::size_t scripts() const { return scripts_; }

 private:
  struct Entry {
    Keychain keychain;
    std::uint32_t derivation_index;
    btc::OutPoint outpoint;
    std::uint32_t node;  // the transaction's place in the graph's nodes
    bool spent;
    bool coinbase;
    // Beside the entry: read through the transaction, a walk over 30,000 coins waited on memory
    // for three reads a coin.
    std::uint64_t value;
  };
  static bool before(const Entry& a, const Entry& b);
  // The first entry at or after `from` that the view holds (spent ones only when asked for),
  // with its transaction; `from` is left just after it. Null once none is left.
  const Entry* next_entry(const CanonicalView& view, std::size_t& from, bool with_spent,
                          const CanonicalTx*& tx) const;
  void add_outputs_of(const CanonicalTx& c, const KeychainIndex& index, std::vector<Entry>& into,
                      const CanonicalView& view) const;

  std::vector<Entry> entries_;
  std::size_t scripts_ = 0;
};

}  // namespace tarnovell::engine
