// What the wallet view works out from each transaction and script of an account, kept between
// views so that the view after a sync works the rows out again only for what the sync changed:
// transactions whose graph entry changed (the transaction, an anchor, a sighting, an eviction,
// or a newly known output it spends), and all of them once the account derives new scripts.
// Chain positions, confirmations, labels and frozen flags are not kept: each view reads them
// afresh, so a new tip, a reorg or a replacement shows at once. The account wallet holds one;
// it is used under the session's lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "btc/transaction.h"
#include "engine/wallet.h"

namespace tarnovell::wallet {

// A canonical transaction's figures that follow from its graph entry and the wallet's scripts.
struct TxFacts {
  bool mine = false;       // it pays to the wallet or spends one of its outputs
  std::int64_t delta = 0;  // received minus sent
  bool sends = false;      // it spends a wallet output of some value
  bool replaceable = false;
  std::optional<std::uint64_t> fee;
  std::uint64_t weight = 0;
  friend bool operator==(const TxFacts&, const TxFacts&) = default;
};

// The figures of `tx` worked out from the wallet's graph and scripts.
TxFacts tx_facts(const engine::Wallet& wallet, const btc::Transaction& tx);

class WalletViewMemo {
 public:
  // The facts of one of the wallet's canonical transactions, worked out again only when its
  // graph entry or the wallet's scripts changed since they were kept.
  const TxFacts& facts(const engine::Wallet& wallet, const engine::CanonicalTx& tx);

  // The address text of a derived script, `encode()` the first time it is asked.
  template <class Encode>
  const std::string& address(engine::Keychain keychain, std::uint32_t index, Encode encode) {
    const std::uint64_t key =
        (keychain == engine::Keychain::Internal ? std::uint64_t{1} << 32 : 0) | index;
    auto [at, added] = addresses_.try_emplace(key);
    if (added) at->second = encode();
    return at->second;
  }

 private:
  struct Kept {
    btc::Txid txid;  // so that a wallet opened anew never takes another's
    std::uint64_t revision = 0;
    std::size_t scripts = 0;
    bool valid = false;
    TxFacts facts;
  };
  // By place in the graph's nodes, which never moves.
  std::vector<Kept> by_node_;
  // By keychain and index.
  std::unordered_map<std::uint64_t, std::string> addresses_;
};

}  // namespace tarnovell::wallet
