// The dust limit of an output: below it, nodes refuse to relay the transaction.
#pragma once

#include <cstdint>

#include "btc/script.h"

namespace tarnovell::engine {

// What spending the output would cost at the dust relay rate of 3 sat/vB: 294 sats for
// P2WPKH, 330 for P2WSH and P2TR, 546 for P2PKH, 540 for P2SH; 0 for OP_RETURN outputs.
std::uint64_t dust_threshold(const btc::Script& script_pubkey);

}  // namespace tarnovell::engine
