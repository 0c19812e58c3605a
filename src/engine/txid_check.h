// Checking stored transactions against the txids they are filed under.
#pragma once

#include <map>

#include "btc/transaction.h"

namespace tarnovell::engine {

// True when every transaction hashes to its key. Hashing is most of what loading a big wallet
// costs and each check stands alone, so a large map is split over a few threads.
bool all_txids_match(const std::map<btc::Txid, btc::Transaction>& txs);

}  // namespace tarnovell::engine
