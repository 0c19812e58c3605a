#include "engine/block_id.h"

#include <algorithm>

namespace tarnovell::engine {

std::string BlockHash::to_hex() const {
  btc::Hash256 r = bytes;
  std::reverse(r.begin(), r.end());
  return btc::to_hex(r);
}

std::optional<BlockHash> BlockHash::from_hex(std::string_view hex) {
  if (hex.size() != 64) return std::nullopt;
  auto b = btc::from_hex(hex);
  if (!b) return std::nullopt;
  BlockHash h;
  std::reverse_copy(b->begin(), b->end(), h.bytes.begin());
  return h;
}

}  // namespace tarnovell::engine
