// Full scan and sync of an engine wallet against a chain server, over either protocol. Both
// answer the engine's requests with an Update whose every part was checked: transactions hash
// to the txids they were listed under and touch the scripts they were listed for, confirmations
// are proven by merkle branches against headers (Electrum) or by the block hashes at their
// heights (Esplora), and the chain part connects to the local chain or the scan fails.
#pragma once

#include <cstdint>
#include <map>
#include <optional>

#include "engine/scan_request.h"
#include "engine/wallet.h"

namespace tarnovell::net {

inline constexpr std::uint32_t kStopGap = 20;
inline constexpr std::size_t kElectrumBatch = 10;
inline constexpr std::size_t kEsploraParallel = 4;

// What the wallet already holds, so a sync fetches only what changed: each canonical
// transaction with the block of its own anchor in the local chain, if it has one.
using KnownTxs = std::map<btc::Txid, std::optional<engine::BlockId>>;
KnownTxs known_txs(const engine::Wallet& wallet);

struct ScanCounters {
  std::uint64_t requests = 0;
  std::uint64_t round_trips = 0;
};

}  // namespace tarnovell::net
