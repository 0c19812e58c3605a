#include "engine/block_id.h"

#include <algorithm>

#include "base/hex.h"

namespace tarnovell::engine {

std::string BlockHash::to_hex() const {
  btc::Hash256 r = bytes;
  std::reverse(r.begin(), r.end());
  return btc::to_hex(r);
}

std::optional<BlockHash> BlockHash::from_hex(std::string_view hex) {
  BlockHash h;
  if (!hex_decode_to(hex, h.bytes)) return std::nullopt;
  std::reverse(h.bytes.begin(), h.bytes.end());
  return h;
}

}  // namespace tarnovell::engine
