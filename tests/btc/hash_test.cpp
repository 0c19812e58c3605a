#include "btc/hash.h"

#include <gtest/gtest.h>

#include <string>

#include "fixture.h"

namespace tarnovell::btc {
namespace {

using testing::hex;

std::string h(ByteSpan b) {
  return to_hex(b);
}

// Published vectors: FIPS 180 ("abc"), the RIPEMD-160 paper, RFC 4231 and RFC 6070-style PBKDF2.
TEST(Hash, DigestsMatchPublishedVectors) {
  EXPECT_EQ(h(sha256(as_bytes("abc"))),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(h(sha512(as_bytes("abc"))),
            "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c"
            "23a3feebbd454d4423643ce80e2a9ac94fa54ca49f");
  // RIPEMD-160 lives in OpenSSL's default provider on Debian 12; this also proves it loads.
  EXPECT_EQ(h(ripemd160(as_bytes(""))), "9c1185a5c5e9fc54612808977ee8f548b2258d31");
  EXPECT_EQ(h(ripemd160(as_bytes("abc"))), "8eb208f7e05d987a9b044a8e98c6b087f15a0bfc");
  // HASH160 of the generator point's compressed form (the key of private key 1).
  EXPECT_EQ(h(hash160(hex("0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798"))),
            "751e76e8199196d454941c45d1b3a323f1433bd6");
  // dSHA256 of the empty string.
  EXPECT_EQ(h(sha256d(ByteSpan())),
            "5df6e0e2761359d30a8275058e299fcc0381534545f55cf43e41983f5d4c9456");
}

TEST(Hash, HmacMatchesRfc4231) {
  // Test case 2: a short key.
  EXPECT_EQ(h(hmac_sha256(as_bytes("Jefe"), as_bytes("what do ya want for nothing?"))),
            "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  EXPECT_EQ(h(hmac_sha512(as_bytes("Jefe"), as_bytes("what do ya want for nothing?")).span()),
            "164b7a7bfcf819e2e395fbe73b56e0a387bd64222e831fd610270cd7ea2505549758bf75c05a994a6d034f"
            "65f8f0e6fdcaeab1a34d4a6b4b636e070a38bce737");
  // Test case 6: a key longer than the block is hashed first.
  Bytes long_key(131, 0xaa);
  auto data = as_bytes("Test Using Larger Than Block-Size Key - Hash Key First");
  EXPECT_EQ(h(hmac_sha256(long_key, data)),
            "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54");
  EXPECT_EQ(h(hmac_sha512(long_key, data).span()),
            "80b24263c7c1a3ebb71493c1dd7be8b49b46d1f41b4aeec1121b013783f8f3526b56d037e05f2598bd0fd2"
            "215d6a1e5295e64f73f63f0aec8b915a985d786598");
}

TEST(Hash, Pbkdf2HmacSha512) {
  EXPECT_EQ(h(pbkdf2_hmac_sha512(as_bytes("password"), as_bytes("salt"), 1, 64).span()),
            "867f70cf1ade02cff3752599a3a53dc4af34c7a669815ae5d513554e1c8cf252c02d470a285a0501bad999"
            "bfe943c08f050235d7d68b1da55e63f73b60a57fce");
  // An empty password is a valid input (BIP-39 never has one, but the function must not choke).
  EXPECT_EQ(pbkdf2_hmac_sha512(ByteSpan(), as_bytes("salt"), 2, 32).size(), 32u);
}

TEST(Hash, TaggedHashAndIncrementalAgree) {
  Bytes data = hex("00112233445566778899");
  Hash256 t = sha256(as_bytes("TapLeaf"));
  Bytes pre(t.begin(), t.end());
  pre.insert(pre.end(), t.begin(), t.end());
  pre.insert(pre.end(), data.begin(), data.end());
  EXPECT_EQ(tagged_hash("TapLeaf", data), sha256(pre));
  Sha256 inc;
  inc.write(ByteSpan(data).first(3)).write(ByteSpan(data).subspan(3));
  EXPECT_EQ(inc.finish(), sha256(data));
}

}  // namespace
}  // namespace tarnovell::btc
