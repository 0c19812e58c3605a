// Full scan and sync over an Esplora API: script histories fetched 4 at a time, transactions
// taken from the histories with their previous outputs, the recent blocks linked to each other
// and the local chain, and confirmations placed at their blocks.
#pragma once

#include "net/esplora_client.h"
#include "net/scan.h"

namespace tarnovell::net {

// `rounds`, when given, counts the waves of parallel requests (for the benchmark).
NetResult<engine::Update> esplora_full_scan(const EsploraClient& client,
                                            const engine::FullScanRequest& request,
                                            std::uint64_t now_unix,
                                            std::uint64_t* rounds = nullptr);

NetResult<engine::Update> esplora_sync(const EsploraClient& client,
                                       const engine::SyncRequest& request, const KnownTxs& known,
                                       std::uint64_t now_unix);

}  // namespace tarnovell::net
