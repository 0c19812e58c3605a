// Full scan and sync over an Electrum connection, pipelined: each round trip carries the next
// script batch of each keychain together with the transactions, merkle proofs, headers and
// previous transactions that the last round asked for.
#pragma once

#include <functional>

#include "net/electrum_client.h"
#include "net/scan.h"

namespace tarnovell::net {

// The outputs the wallet already knows (a sync's transactions may spend them).
using PrevoutLookup = std::function<std::optional<btc::TxOut>(const btc::OutPoint&)>;

NetResult<engine::Update> electrum_full_scan(ElectrumClient& client,
                                             const engine::FullScanRequest& request,
                                             std::uint64_t now_unix);

NetResult<engine::Update> electrum_sync(ElectrumClient& client, const engine::SyncRequest& request,
                                        const KnownTxs& known, const PrevoutLookup& prevout,
                                        std::uint64_t now_unix);

}  // namespace tarnovell::net
