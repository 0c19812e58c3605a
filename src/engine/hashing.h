// Hashes for unordered containers keyed by transaction ids, outpoints and scripts. Txids are
// already uniform hashes, so their first bytes serve; scripts use the standard string hash.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string_view>

#include "btc/transaction.h"

namespace tarnovell::engine {

struct TxidHash {
  std::size_t operator()(const btc::Txid& t) const {
    std::size_t h;
    std::memcpy(&h, t.bytes.data(), sizeof h);
    return h;
  }
};

struct OutPointHash {
  std::size_t operator()(const btc::OutPoint& o) const {
    return TxidHash{}(o.txid) ^ (static_cast<std::size_t>(o.vout) * 0x9e3779b97f4a7c15ULL);
  }
};

struct ScriptHash {
  std::size_t operator()(const btc::Script& s) const {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(s.bytes.data()), s.bytes.size()));
  }
};

// Where a key with this hash starts probing in an open-addressing table of `size` slots, a
// power of two of at least 2. Fibonacci hashing spreads keys that differ in a few bits only
// (outpoints of made-up txids, say), which taking the low bits would pile up.
inline std::size_t slot_start(std::size_t hash, std::size_t size) {
  return static_cast<std::size_t>((std::uint64_t{hash} * 0x9e3779b97f4a7c15ULL) >>
                                  (64 - std::countr_zero(size)));
}

}  // namespace tarnovell::engine
