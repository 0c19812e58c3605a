// Reading the block headers an Electrum server answers: the tip of
// "blockchain.headers.subscribe" in either of its forms, and the run of headers of
// "blockchain.block.headers". Every header must carry its proof of work.
#pragma once

#include <cstdint>
#include <vector>

#include "base/json.h"
#include "net/chain_proof.h"
#include "net/stream.h"

namespace tarnovell::net {

struct ElectrumTip {
  std::uint32_t height = 0;
  BlockHeader header;
};

// {"height", "hex"}, or the older {"block_height", "version", "prev_block_hash", ...}.
NetResult<ElectrumTip> read_electrum_tip(const Json& result);

// {"hex": the headers one after the other} or {"headers": [hex, ...]}, in height order.
NetResult<std::vector<BlockHeader>> read_electrum_headers(const Json& result);

}  // namespace tarnovell::net
