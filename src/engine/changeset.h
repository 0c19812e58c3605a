// Changesets: the values the engine's parts produce when their state changes, and the unit the
// store writes and loads. Merging two changesets gives the changeset of both changes in order.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "btc/network.h"
#include "btc/transaction.h"
#include "engine/block_id.h"

namespace tarnovell::engine {

// Height -> hash for a block that is now in the chain, or nullopt for a block it dropped.
struct LocalChainChangeSet {
  std::map<std::uint32_t, std::optional<BlockHash>> blocks;
  bool empty() const { return blocks.empty(); }
  void merge(LocalChainChangeSet&& other);
  friend bool operator==(const LocalChainChangeSet&, const LocalChainChangeSet&) = default;
};

struct TxGraphChangeSet {
  std::map<btc::Txid, btc::Transaction> txs;
  // Outputs known without their transaction ("floating"), e.g. the prevouts of a foreign input.
  std::map<btc::OutPoint, btc::TxOut> txouts;
  std::set<std::pair<Anchor, btc::Txid>> anchors;
  // Unix seconds. Merging keeps the earliest first-seen and the latest last-seen and eviction.
  std::map<btc::Txid, std::uint64_t> first_seen;
  std::map<btc::Txid, std::uint64_t> last_seen;
  std::map<btc::Txid, std::uint64_t> last_evicted;
  bool empty() const;
  void merge(TxGraphChangeSet&& other);
  friend bool operator==(const TxGraphChangeSet&, const TxGraphChangeSet&) = default;
};

// The engine's identifier of a descriptor as text (see descriptor_id()).
using DescriptorId = std::string;

struct KeychainChangeSet {
  std::map<DescriptorId, std::uint32_t> last_revealed;
  std::map<std::pair<DescriptorId, std::uint32_t>, btc::Script> derived_spks;
  bool empty() const { return last_revealed.empty() && derived_spks.empty(); }
  void merge(KeychainChangeSet&& other);
  friend bool operator==(const KeychainChangeSet&, const KeychainChangeSet&) = default;
};

// Everything the wallet stores. The three wallet fields are set once, when the wallet is made.
struct WalletChangeSet {
  std::optional<std::string> descriptor;
  std::optional<std::string> change_descriptor;
  std::optional<btc::Network> network;
  LocalChainChangeSet local_chain;
  TxGraphChangeSet tx_graph;
  KeychainChangeSet indexer;
  // true: the outpoint was locked (frozen); false: it was unlocked.
  std::map<btc::OutPoint, bool> locked_outpoints;

  bool empty() const;
  void merge(WalletChangeSet&& other);
  friend bool operator==(const WalletChangeSet&, const WalletChangeSet&) = default;
};

}  // namespace tarnovell::engine
