// A block as the wallet knows it: height and hash, and the anchor that ties a transaction to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "btc/bytes.h"

namespace tarnovell::engine {

// A block hash in internal byte order; its text form is the byte-reversed hex explorers show.
struct BlockHash {
  btc::Hash256 bytes{};
  std::string to_hex() const;
  // 64 hex digits in display order.
  static std::optional<BlockHash> from_hex(std::string_view hex);
  friend bool operator==(const BlockHash&, const BlockHash&) = default;
  friend auto operator<=>(const BlockHash&, const BlockHash&) = default;
};

struct BlockId {
  std::uint32_t height = 0;
  BlockHash hash;
  friend bool operator==(const BlockId&, const BlockId&) = default;
  friend auto operator<=>(const BlockId&, const BlockId&) = default;
};

// Evidence that a transaction was confirmed in a block, with the block's time (Unix seconds).
struct Anchor {
  BlockId block;
  std::uint64_t confirmation_time = 0;
  friend bool operator==(const Anchor&, const Anchor&) = default;
  friend auto operator<=>(const Anchor&, const Anchor&) = default;
};

// What the block-inclusion check of a confirmed transaction found: proven (the block and the
// headers after it carry mainnet work), weak (every check held, but the network has no work
// worth the name or the block is old) or failed.
enum class ProofVerdict { Proven, Weak, Failed };

}  // namespace tarnovell::engine
