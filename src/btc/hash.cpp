#include "btc/hash.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tarnovell::btc {

namespace {

[[noreturn]] void crypto_failure(const char* what) {
  // Only allocation failure or a missing provider get here; neither can be handled sensibly.
  std::fprintf(stderr, "tarnovell: OpenSSL failure: %s\n", what);
  std::abort();
}

// Fetched once per process: implicit fetching on every call costs more than hashing 64 bytes.
const EVP_MD* md_sha256() {
  static const EVP_MD* md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  if (!md) crypto_failure("SHA256 unavailable");
  return md;
}
const EVP_MD* md_sha512() {
  static const EVP_MD* md = EVP_MD_fetch(nullptr, "SHA512", nullptr);
  if (!md) crypto_failure("SHA512 unavailable");
  return md;
}
const EVP_MD* md_ripemd160() {
  static const EVP_MD* md = EVP_MD_fetch(nullptr, "RIPEMD160", nullptr);
  if (!md) crypto_failure("RIPEMD160 unavailable");
  return md;
}

template <std::size_t N>
std::array<std::uint8_t, N> digest(const EVP_MD* md, ByteSpan data) {
  std::array<std::uint8_t, N> out{};
  unsigned int len = 0;
  if (EVP_Digest(data.data(), data.size(), out.data(), &len, md, nullptr) != 1 || len != N)
    crypto_failure("digest");
  return out;
}

// HMAC built on the digest contexts: fast, and the pads can be wiped.
template <std::size_t Block>
void hmac(const EVP_MD* md, ByteSpan key, ByteSpan data, std::uint8_t* out, std::size_t out_len) {
  std::uint8_t k[Block] = {};
  unsigned int len = 0;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  if (!ctx) crypto_failure("context");
  if (key.size() > Block) {
    if (EVP_DigestInit_ex(ctx, md, nullptr) != 1 ||
        EVP_DigestUpdate(ctx, key.data(), key.size()) != 1 || EVP_DigestFinal_ex(ctx, k, &len) != 1)
      crypto_failure("hmac key");
  } else if (!key.empty()) {
    std::memcpy(k, key.data(), key.size());
  }
  std::uint8_t pad[Block];
  std::uint8_t inner[64];
  for (std::size_t i = 0; i < Block; ++i) pad[i] = k[i] ^ 0x36;
  if (EVP_DigestInit_ex(ctx, md, nullptr) != 1 || EVP_DigestUpdate(ctx, pad, Block) != 1 ||
      EVP_DigestUpdate(ctx, data.data(), data.size()) != 1 ||
      EVP_DigestFinal_ex(ctx, inner, &len) != 1 || len != out_len)
    crypto_failure("hmac inner");
  for (std::size_t i = 0; i < Block; ++i) pad[i] = k[i] ^ 0x5c;
  if (EVP_DigestInit_ex(ctx, md, nullptr) != 1 || EVP_DigestUpdate(ctx, pad, Block) != 1 ||
      EVP_DigestUpdate(ctx, inner, out_len) != 1 || EVP_DigestFinal_ex(ctx, out, &len) != 1)
    crypto_failure("hmac outer");
  EVP_MD_CTX_free(ctx);
  secure_wipe(k, sizeof k);
  secure_wipe(pad, sizeof pad);
  secure_wipe(inner, sizeof inner);
}

}  // namespace

Hash256 sha256(ByteSpan data) {
  return digest<32>(md_sha256(), data);
}

Hash256 sha256d(ByteSpan data) {
  Hash256 once = sha256(data);
  return sha256(once);
}

Hash256 tagged_hash(std::string_view tag, ByteSpan data) {
  Sha256 h;
  start_tagged(h, tag).write(data);
  return h.finish();
}

Hash160 ripemd160(ByteSpan data) {
  return digest<20>(md_ripemd160(), data);
}

Hash160 hash160(ByteSpan data) {
  Hash256 once = sha256(data);
  return ripemd160(once);
}

Hash512 sha512(ByteSpan data) {
  return digest<64>(md_sha512(), data);
}

Hash256 hmac_sha256(ByteSpan key, ByteSpan data) {
  Hash256 out{};
  hmac<64>(md_sha256(), key, data, out.data(), out.size());
  return out;
}

SecureBytes hmac_sha512(ByteSpan key, ByteSpan data) {
  SecureBytes out(64);
  hmac<128>(md_sha512(), key, data, out.data(), out.size());
  return out;
}

SecureBytes pbkdf2_hmac_sha512(ByteSpan password, ByteSpan salt, std::uint32_t iterations,
                               std::size_t out_len) {
  SecureBytes out(out_len);
  // OpenSSL reads an empty password from a null pointer as "no password"; pass a real one.
  static const unsigned char kEmpty = 0;
  const char* pw = password.empty() ? reinterpret_cast<const char*>(&kEmpty)
                                    : reinterpret_cast<const char*>(password.data());
  if (PKCS5_PBKDF2_HMAC(pw, static_cast<int>(password.size()), salt.data(),
                        static_cast<int>(salt.size()), static_cast<int>(iterations), md_sha512(),
                        static_cast<int>(out_len), out.data()) != 1)
    crypto_failure("pbkdf2");
  return out;
}

Sha256::Sha256() : ctx_(EVP_MD_CTX_new()) {
  if (!ctx_ || EVP_DigestInit_ex(static_cast<EVP_MD_CTX*>(ctx_), md_sha256(), nullptr) != 1)
    crypto_failure("sha256 init");
}

Sha256::~Sha256() {
  EVP_MD_CTX_free(static_cast<EVP_MD_CTX*>(ctx_));
}

Sha256& Sha256::write(ByteSpan data) {
  if (!data.empty() &&
      EVP_DigestUpdate(static_cast<EVP_MD_CTX*>(ctx_), data.data(), data.size()) != 1)
    crypto_failure("sha256 update");
  return *this;
}

Hash256 Sha256::finish() {
  Hash256 out{};
  unsigned int len = 0;
  if (EVP_DigestFinal_ex(static_cast<EVP_MD_CTX*>(ctx_), out.data(), &len) != 1)
    crypto_failure("sha256 final");
  return out;
}

Sha256& start_tagged(Sha256& h, std::string_view tag) {
  Hash256 t = sha256(as_bytes(tag));
  return h.write(t).write(t);
}

}  // namespace tarnovell::btc
