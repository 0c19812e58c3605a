// The Bitcoin app's Merkle trees (RFC 6962 with SHA-256; the empty tree's root is 32 zero bytes),
// through which the device asks for data it committed to: leaf hashes are SHA-256(0x00 || leaf),
// inner nodes SHA-256(0x01 || left || right), the left subtree the largest power of two below n.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "btc/bytes.h"

namespace tarnovell::hw {

btc::Hash256 merkle_leaf_hash(std::span<const std::uint8_t> leaf);
btc::Hash256 merkle_root(std::span<const btc::Hash256> leaf_hashes);
// The sibling hashes from the leaf up to the root; index < leaf_hashes.size().
std::vector<btc::Hash256> merkle_proof(std::span<const btc::Hash256> leaf_hashes,
                                       std::size_t index);

}  // namespace tarnovell::hw
