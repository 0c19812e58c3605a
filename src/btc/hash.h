// Hash functions of Bitcoin on OpenSSL 3: SHA-256, RIPEMD-160 and the constructions on them.
// Inputs may be any bytes; none of these functions fails.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "base/secure.h"
#include "btc/bytes.h"

namespace tarnovell::btc {

using Hash512 = std::array<std::uint8_t, 64>;

Hash256 sha256(ByteSpan data);
// SHA-256 of SHA-256: txids, Base58Check checksums, signature hashes.
Hash256 sha256d(ByteSpan data);
// BIP-340 tagged hash: SHA-256(SHA-256(tag) || SHA-256(tag) || data).
Hash256 tagged_hash(std::string_view tag, ByteSpan data);
Hash160 ripemd160(ByteSpan data);
// RIPEMD-160 of SHA-256: key and script hashes of addresses.
Hash160 hash160(ByteSpan data);
Hash512 sha512(ByteSpan data);

Hash256 hmac_sha256(ByteSpan key, ByteSpan data);
// The result may be key material (BIP-32), so it comes back in a wiping buffer of 64 bytes.
SecureBytes hmac_sha512(ByteSpan key, ByteSpan data);
// PBKDF2 with HMAC-SHA512; the output is secret (BIP-39 seeds).
SecureBytes pbkdf2_hmac_sha512(ByteSpan password, ByteSpan salt, std::uint32_t iterations,
                               std::size_t out_len);

// Incremental SHA-256 for data assembled piecewise (signature hashes, tagged hashes).
class Sha256 {
 public:
  Sha256();
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;
  Sha256& write(ByteSpan data);
  Sha256& write_byte(std::uint8_t b) { return write(ByteSpan(&b, 1)); }
  Hash256 finish();

 private:
  void* ctx_;
};

// A hasher already fed with the tag prefix of tagged_hash(tag, ...).
Sha256& start_tagged(Sha256& h, std::string_view tag);

}  // namespace tarnovell::btc
