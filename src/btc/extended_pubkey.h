// Extended public keys (BIP-32) as descriptors use them: the xpub/tpub text, public child
// derivation and key fingerprints. Only public keys: a private extended key is refused.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "btc/bytes.h"
#include "btc/error.h"
#include "btc/keys.h"
#include "btc/network.h"

namespace tarnovell::btc {

inline constexpr std::uint32_t kHardened = 0x80000000;

struct ExtendedPubKey {
  std::uint32_t version = kXpubVersion;  // kXpubVersion (main) or kTpubVersion (test networks)
  std::uint8_t depth = 0;
  std::uint32_t parent_fingerprint = 0;
  std::uint32_t child_number = 0;
  Hash256 chain_code{};
  PublicKey key;

  bool is_mainnet() const { return version == kXpubVersion; }
  friend bool operator==(const ExtendedPubKey&, const ExtendedPubKey&) = default;
};

// Decodes xpub…/tpub… text (Base58Check of 78 bytes). Refuses a bad checksum, another
// length, private keys and any other version (ypub, zpub, …), and an invalid point.
Result<ExtendedPubKey> decode_extended_pubkey(std::string_view text);
std::string encode_extended_pubkey(const ExtendedPubKey& key);

// The non-hardened child at index (below 2^31). Fails on a hardened index or, with
// negligible probability, an invalid child.
Result<ExtendedPubKey> derive_child(const ExtendedPubKey& parent, std::uint32_t index);

// The first four bytes of HASH160 of the compressed key, big-endian.
std::uint32_t key_fingerprint(const PublicKey& key);

}  // namespace tarnovell::btc
