// The client side of the Bitcoin app's interrupted commands: while a request runs the device asks
// for data it committed to (preimages, Merkle leaves and proofs, the rest of a long answer) and
// yields results. Each request from the device is outside input; an answer we cannot give ends
// the request.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "btc/bytes.h"
#include "hw/wallet_policy.h"

namespace tarnovell::hw {

class ClientCommands {
 public:
  // The serialized policy, its template and the Merkle tree of its keys.
  void add_policy(const WalletPolicy& p);
  // A list the device may walk: the Merkle tree of the elements and each leaf's preimage.
  void add_list(const std::vector<btc::Bytes>& elements);
  void add_preimage(btc::Bytes preimage);

  // The CONTINUE data for one request of the device (its first byte the command code);
  // nullopt for a request that is unknown, malformed or about data we do not hold.
  std::optional<btc::Bytes> answer(std::span<const std::uint8_t> request);

  // What the device yielded, in order.
  const std::vector<btc::Bytes>& yielded() const { return yielded_; }

 private:
  std::optional<btc::Bytes> preimage(std::span<const std::uint8_t> req);
  std::optional<btc::Bytes> leaf_proof(std::span<const std::uint8_t> req);
  std::optional<btc::Bytes> leaf_index(std::span<const std::uint8_t> req);
  std::optional<btc::Bytes> more_elements(std::span<const std::uint8_t> req);

  std::map<btc::Hash256, btc::Bytes> preimages_;
  std::map<btc::Hash256, std::vector<btc::Hash256>> trees_;  // root -> leaf hashes
  std::deque<btc::Bytes> queue_;
  std::vector<btc::Bytes> yielded_;
};

}  // namespace tarnovell::hw
