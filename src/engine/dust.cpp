#include "engine/dust.h"

namespace tarnovell::engine {

std::uint64_t dust_threshold(const btc::Script& s) {
  const auto& b = s.bytes;
  if (!b.empty() && b[0] == btc::OP_RETURN) return 0;
  std::uint64_t varint = b.size() < 253 ? 1 : 3;
  std::uint64_t size = 8 + varint + b.size();
  // The input that spends it: outpoint, script length, sequence, and its signature data,
  // which witness programs get at a quarter of the weight.
  size += btc::witness_program(b) ? 32 + 4 + 1 + 107 / 4 + 4 : 32 + 4 + 1 + 107 + 4;
  return size * 3;
}

}  // namespace tarnovell::engine
