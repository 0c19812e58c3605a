#include "hw/merkle.h"

#include "btc/hash.h"

namespace tarnovell::hw {
namespace {

std::size_t split_point(std::size_t n) {
  std::size_t k = 1;
  while (k * 2 < n) k *= 2;
  return k;
}

btc::Hash256 inner(const btc::Hash256& l, const btc::Hash256& r) {
  btc::Bytes b{0x01};
  btc::append(b, l);
  btc::append(b, r);
  return btc::sha256(b);
}

}  // namespace

btc::Hash256 merkle_leaf_hash(std::span<const std::uint8_t> leaf) {
  btc::Bytes b{0x00};
  btc::append(b, leaf);
  return btc::sha256(b);
}

btc::Hash256 merkle_root(std::span<const btc::Hash256> h) {
  if (h.empty()) return {};
  if (h.size() == 1) return h[0];
  std::size_t k = split_point(h.size());
  return inner(merkle_root(h.first(k)), merkle_root(h.subspan(k)));
}

std::vector<btc::Hash256> merkle_proof(std::span<const btc::Hash256> h, std::size_t index) {
  if (h.size() <= 1) return {};
  std::size_t k = split_point(h.size());
  std::vector<btc::Hash256> path;
  if (index < k) {
    path = merkle_proof(h.first(k), index);
    path.push_back(merkle_root(h.subspan(k)));
  } else {
    path = merkle_proof(h.subspan(k), index - k);
    path.push_back(merkle_root(h.first(k)));
  }
  return path;
}

}  // namespace tarnovell::hw
