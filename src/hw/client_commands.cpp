#include "hw/client_commands.h"

#include <algorithm>

#include "btc/hash.h"
#include "btc/serialize.h"
#include "hw/merkle.h"

namespace tarnovell::hw {
namespace {

enum : std::uint8_t {
  kYield = 0x10,
  kGetPreimage = 0x40,
  kGetMerkleLeafProof = 0x41,
  kGetMerkleLeafIndex = 0x42,
  kGetMoreElements = 0xa0,
};

constexpr std::size_t kMaxAnswer = 255;  // one APDU's data

std::optional<btc::Hash256> read_hash(btc::Reader& r) {
  auto b = r.bytes(32);
  if (!b) return std::nullopt;
  btc::Hash256 h;
  std::copy(b->begin(), b->end(), h.begin());
  return h;
}

}  // namespace

void ClientCommands::add_preimage(btc::Bytes preimage) {
  auto h = btc::sha256(preimage);
  preimages_[h] = std::move(preimage);
}

void ClientCommands::add_list(const std::vector<btc::Bytes>& elements) {
  std::vector<btc::Hash256> leaves;
  for (const auto& e : elements) {
    btc::Bytes p{0x00};
    btc::append(p, e);
    leaves.push_back(btc::sha256(p));
    add_preimage(std::move(p));
  }
  trees_[merkle_root(leaves)] = std::move(leaves);
}

void ClientCommands::add_policy(const WalletPolicy& p) {
  add_preimage(serialize_policy(p));
  std::vector<btc::Bytes> keys;
  for (const auto& k : p.keys) keys.emplace_back(k.begin(), k.end());
  add_list(keys);
  add_preimage(btc::Bytes(p.descriptor_template.begin(), p.descriptor_template.end()));
}

std::optional<btc::Bytes> ClientCommands::answer(std::span<const std::uint8_t> request) {
  if (request.empty()) return std::nullopt;
  auto body = request.subspan(1);
  switch (request[0]) {
    case kYield:
      yielded_.emplace_back(body.begin(), body.end());
      return btc::Bytes{};
    case kGetPreimage:
      return preimage(body);
    case kGetMerkleLeafProof:
      return leaf_proof(body);
    case kGetMerkleLeafIndex:
      return leaf_index(body);
    case kGetMoreElements:
      return more_elements(body);
    default:
      return std::nullopt;
  }
}

std::optional<btc::Bytes> ClientCommands::preimage(std::span<const std::uint8_t> req) {
  btc::Reader r(req);
  auto reserved = r.u8();
  if (!reserved || *reserved != 0) return std::nullopt;
  auto h = read_hash(r);
  if (!h || !r.at_end()) return std::nullopt;
  auto it = preimages_.find(*h);
  if (it == preimages_.end()) return std::nullopt;
  const btc::Bytes& pre = it->second;
  btc::Bytes out;
  btc::write_compact_size(out, pre.size());
  std::size_t room = kMaxAnswer - out.size() - 1;
  std::size_t b = std::min(room, pre.size());
  out.push_back(static_cast<std::uint8_t>(b));
  out.insert(out.end(), pre.begin(), pre.begin() + static_cast<std::ptrdiff_t>(b));
  // A new answer replaces what an earlier one left queued.
  queue_.clear();
  for (std::size_t i = b; i < pre.size(); ++i) queue_.push_back(btc::Bytes{pre[i]});
  return out;
}

std::optional<btc::Bytes> ClientCommands::leaf_proof(std::span<const std::uint8_t> req) {
  btc::Reader r(req);
  auto root = read_hash(r);
  if (!root) return std::nullopt;
  auto n = r.compact_size();
  if (!n) return std::nullopt;
  auto i = r.compact_size();
  if (!i || !r.at_end()) return std::nullopt;
  auto it = trees_.find(*root);
  if (it == trees_.end() || it->second.size() != *n || *i >= *n) return std::nullopt;
  auto proof = merkle_proof(it->second, *i);
  btc::Bytes out;
  btc::append(out, it->second[*i]);
  out.push_back(static_cast<std::uint8_t>(proof.size()));
  std::size_t p = std::min(proof.size(), (kMaxAnswer - out.size() - 1) / 32);
  out.push_back(static_cast<std::uint8_t>(p));
  for (std::size_t k = 0; k < p; ++k) btc::append(out, proof[k]);
  queue_.clear();
  for (std::size_t k = p; k < proof.size(); ++k)
    queue_.emplace_back(proof[k].begin(), proof[k].end());
  return out;
}

std::optional<btc::Bytes> ClientCommands::leaf_index(std::span<const std::uint8_t> req) {
  btc::Reader r(req);
  auto root = read_hash(r);
  auto leaf = root ? read_hash(r) : std::nullopt;
  if (!root || !leaf || !r.at_end()) return std::nullopt;
  auto it = trees_.find(*root);
  if (it == trees_.end()) return std::nullopt;
  auto at = std::find(it->second.begin(), it->second.end(), *leaf);
  btc::Bytes out;
  if (at == it->second.end()) {
    out = {0x00, 0x00};
  } else {
    out.push_back(0x01);
    btc::write_compact_size(out, static_cast<std::uint64_t>(at - it->second.begin()));
  }
  return out;
}

std::optional<btc::Bytes> ClientCommands::more_elements(std::span<const std::uint8_t> req) {
  if (!req.empty() || queue_.empty()) return std::nullopt;
  std::size_t size = queue_.front().size();
  if (size == 0) return std::nullopt;
  std::size_t n = 0;
  btc::Bytes out{0, static_cast<std::uint8_t>(size)};
  while (!queue_.empty() && queue_.front().size() == size && out.size() + size <= kMaxAnswer &&
         n < 255) {
    btc::append(out, queue_.front());
    queue_.pop_front();
    ++n;
  }
  out[0] = static_cast<std::uint8_t>(n);
  return out;
}

}  // namespace tarnovell::hw
