#include "btc/extended_pubkey.h"

#include <algorithm>

#include "btc/base58.h"
#include "btc/hash.h"

namespace tarnovell::btc {

namespace {

std::uint32_t read_be32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         p[3];
}

void write_be32(Bytes& out, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

}  // namespace

Result<ExtendedPubKey> decode_extended_pubkey(std::string_view text) {
  if (text.size() > 120) return fail("extended key: text too long");
  auto raw = base58check_decode(text);
  if (!raw) return unexpected(raw.error());
  if (raw->size() != 78) return fail("extended key: not 78 bytes");
  const std::uint8_t* p = raw->data();
  ExtendedPubKey k;
  k.version = read_be32(p);
  if (k.version == kXprvVersion || k.version == kTprvVersion) {
    return fail("extended key: a private key where a public key belongs");
  }
  if (k.version != kXpubVersion && k.version != kTpubVersion) {
    return fail("extended key: unsupported version");
  }
  k.depth = p[4];
  k.parent_fingerprint = read_be32(p + 5);
  k.child_number = read_be32(p + 9);
  std::copy(p + 13, p + 45, k.chain_code.begin());
  if (k.depth == 0 && (k.parent_fingerprint != 0 || k.child_number != 0)) {
    return fail("extended key: depth 0 with a parent");
  }
  auto pub = PublicKey::parse(ByteSpan(p + 45, 33));
  if (!pub || (p[45] != 0x02 && p[45] != 0x03)) return fail("extended key: invalid public key");
  k.key = *pub;
  return k;
}

std::string encode_extended_pubkey(const ExtendedPubKey& key) {
  Bytes raw;
  raw.reserve(82);
  write_be32(raw, key.version);
  raw.push_back(key.depth);
  write_be32(raw, key.parent_fingerprint);
  write_be32(raw, key.child_number);
  append(raw, key.chain_code);
  append(raw, key.key.compressed());
  return base58check_encode(raw);
}

Result<ExtendedPubKey> derive_child(const ExtendedPubKey& parent, std::uint32_t index) {
  if (index >= kHardened) return fail("extended key: hardened step from a public key");
  if (parent.depth == 255) return fail("extended key: too deep");
  Bytes data;
  append(data, parent.key.compressed());
  write_be32(data, index);
  SecureBytes i = hmac_sha512(parent.chain_code, data);
  Hash256 il;
  std::copy_n(i.span().begin(), 32, il.begin());
  auto child_key = tweak_add(parent.key, il);
  if (!child_key) return fail("extended key: invalid child");
  ExtendedPubKey child;
  child.version = parent.version;
  child.depth = static_cast<std::uint8_t>(parent.depth + 1);
  child.parent_fingerprint = key_fingerprint(parent.key);
  child.child_number = index;
  std::copy_n(i.span().begin() + 32, 32, child.chain_code.begin());
  child.key = *child_key;
  return child;
}

std::uint32_t key_fingerprint(const PublicKey& key) {
  Hash160 h = hash160(key.compressed());
  return read_be32(h.data());
}

}  // namespace tarnovell::btc
