#include "btc/keys.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "btc/hash.h"
#include "fixture.h"

namespace tarnovell::btc {
namespace {

using testing::hex;
using testing::hex_array;

PrivateKey key_of(std::string_view h) {
  return PrivateKey::from_bytes(hex(h)).value();
}

std::string ascii_lower_hex(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'F') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::stringstream ss(line);
  std::string part;
  while (std::getline(ss, part, sep)) out.push_back(part);
  if (!line.empty() && line.back() == sep) out.emplace_back();
  return out;
}

TEST(Keys, PrivateKeyRange) {
  EXPECT_FALSE(PrivateKey::from_bytes(Bytes(32, 0)));
  EXPECT_FALSE(PrivateKey::from_bytes(Bytes(31, 1)));
  // n itself and n-1.
  EXPECT_FALSE(PrivateKey::from_bytes(
      hex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141")));
  EXPECT_TRUE(PrivateKey::from_bytes(
      hex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364140")));
}

TEST(Keys, PublicKeyForms) {
  PublicKey g =
      public_key(key_of("0000000000000000000000000000000000000000000000000000000000000001"));
  EXPECT_EQ(to_hex(g.compressed()),
            "0279be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798");
  EXPECT_EQ(to_hex(g.uncompressed()),
            "0479be667ef9dcbbac55a06295ce870b07029bfcdb2dce28d959f2815b16f81798483ada7726a3c4655da4"
            "fbfc0e1108a8fd17b448a68554199c47d08ffb10d4b8");
  EXPECT_EQ(PublicKey::parse(g.uncompressed()).value(), g);
  // Hybrid (06/07), wrong lengths and points off the curve are refused.
  auto full = g.uncompressed();
  Bytes hybrid(full.begin(), full.end());
  hybrid[0] = 0x06;
  EXPECT_FALSE(PublicKey::parse(hybrid));
  EXPECT_FALSE(PublicKey::parse(hex("02")));
  EXPECT_FALSE(
      PublicKey::parse(hex("02eefdea4cdb677750a420fee807eacf21eb9898ae79b9768766e4faa04a2d4a34")));
}

TEST(Keys, TweakAddAgreesBetweenPrivateAndPublic) {
  PrivateKey k = key_of("619c335025c7f4012e556c2a58b2506e30b8511b53ade95ea316fd8c3286feb9");
  Hash256 t = sha256(as_bytes("tweak"));
  EXPECT_EQ(public_key(tweak_add(k, t).value()), tweak_add(public_key(k), t).value());
  Hash256 n = hex_array<32>("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
  EXPECT_FALSE(tweak_add(k, n));
  EXPECT_FALSE(tweak_add(public_key(k), n));
}

// RFC 6979 with private key 1 and SHA-256("Satoshi Nakamoto"), a widely published vector.
TEST(Keys, EcdsaDeterministicLowS) {
  PrivateKey one = key_of("0000000000000000000000000000000000000000000000000000000000000001");
  Hash256 d = sha256(as_bytes("Satoshi Nakamoto"));
  Bytes sig = ecdsa_sign(one, d);
  EXPECT_EQ(to_hex(sig),
            "3045022100934b1ea10a4b3c1757e2b0c017d0b6143ce3c9a7e6a4a49860d7a6ab210ee3d8022024"
            "42ce9d2b916064108014783e923ec36b49743e2ffa1c4496f01a512aafd9e5");
  EXPECT_TRUE(ecdsa_verify(public_key(one), d, sig));
  d[0] ^= 1;
  EXPECT_FALSE(ecdsa_verify(public_key(one), d, sig));
}

// n - s for a big-endian 32-byte s.
std::array<std::uint8_t, 32> negate_scalar(const std::uint8_t* s) {
  auto n = hex_array<32>("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
  std::array<std::uint8_t, 32> out{};
  int borrow = 0;
  for (int i = 31; i >= 0; --i) {
    int v = n[i] - s[i] - borrow;
    borrow = v < 0;
    out[i] = static_cast<std::uint8_t>(v + (borrow ? 256 : 0));
  }
  return out;
}

TEST(Keys, EcdsaVerifyRefusesHighSAndLaxDer) {
  PrivateKey k = key_of("619c335025c7f4012e556c2a58b2506e30b8511b53ade95ea316fd8c3286feb9");
  PublicKey p = public_key(k);
  Hash256 d = sha256(as_bytes("message"));
  Bytes sig = ecdsa_sign(k, d);
  ASSERT_TRUE(ecdsa_verify(p, d, sig));

  // Rebuild with S replaced by n - S: mathematically valid, refused as high-S.
  std::size_t rlen = sig[3];
  std::size_t slen = sig[5 + rlen];
  std::array<std::uint8_t, 32> s{};
  std::copy(sig.end() - static_cast<std::ptrdiff_t>(std::min<std::size_t>(slen, 32)), sig.end(),
            s.end() - static_cast<std::ptrdiff_t>(std::min<std::size_t>(slen, 32)));
  auto hs = negate_scalar(s.data());
  Bytes high(sig.begin(), sig.begin() + 4 + static_cast<std::ptrdiff_t>(rlen));
  high.push_back(0x02);
  high.push_back(33);
  high.push_back(0x00);
  high.insert(high.end(), hs.begin(), hs.end());
  high[1] = static_cast<std::uint8_t>(high.size() - 2);
  EXPECT_TRUE(is_strict_der(high));
  EXPECT_FALSE(ecdsa_verify(p, d, high));

  struct Case {
    const char* name;
    Bytes der;
  };
  Bytes padded_r = sig;  // an extra leading zero before a positive R
  padded_r.insert(padded_r.begin() + 4, 0x00);
  padded_r[3] = static_cast<std::uint8_t>(padded_r[3] + 1);
  padded_r[1] = static_cast<std::uint8_t>(padded_r[1] + 1);
  Bytes trailing = sig;
  trailing.push_back(0x00);
  Bytes wrong_len = sig;
  wrong_len[1] = static_cast<std::uint8_t>(wrong_len[1] + 1);
  Bytes wrong_tag = sig;
  wrong_tag[0] = 0x31;
  for (const Case& c :
       {Case{"padded R", padded_r}, Case{"trailing byte", trailing},
        Case{"wrong length", wrong_len}, Case{"wrong tag", wrong_tag}, Case{"empty", Bytes{}}}) {
    EXPECT_FALSE(is_strict_der(c.der)) << c.name;
    EXPECT_FALSE(ecdsa_verify(p, d, c.der)) << c.name;
  }
}

TEST(Keys, RecoverableSignatureRecoversTheSigner) {
  PrivateKey k = key_of("eb696a065ef48a2192da5b28b694f87544b30fae8327c4510137a922f32c6dcf");
  Hash256 d = sha256(as_bytes("recover me"));
  RecoverableSignature rs = ecdsa_sign_recoverable(k, d);
  EXPECT_EQ(ecdsa_recover(d, rs.compact, rs.recovery_id).value(), public_key(k));
  auto other = ecdsa_recover(d, rs.compact, rs.recovery_id ^ 1);
  if (other) {
    EXPECT_FALSE(*other == public_key(k));
  }
  EXPECT_FALSE(ecdsa_recover(d, rs.compact, 4));
  std::array<std::uint8_t, 64> zero{};
  EXPECT_FALSE(ecdsa_recover(d, zero, 0));
}

TEST(Keys, Bip340Vectors) {
  std::stringstream csv(testing::read_fixture("bip340_vectors.csv"));
  std::string line;
  std::getline(csv, line);  // header
  int rows = 0;
  while (std::getline(csv, line)) {
    if (line.empty()) continue;
    auto f = split(line, ',');
    ASSERT_GE(f.size(), 7u) << line;
    const std::string &sk = f[1], &pk = f[2], &aux = f[3], &msg = f[4], &sig = f[5];
    bool expected = f[6] == "TRUE";
    SCOPED_TRACE("vector " + f[0]);
    if (!sk.empty()) {
      PrivateKey k = key_of(sk);
      EXPECT_EQ(to_hex(XOnlyPublicKey::from(public_key(k)).bytes()), ascii_lower_hex(pk));
      auto made = schnorr_sign(k, hex_array<32>(msg), hex_array<32>(aux));
      EXPECT_EQ(to_hex(made), ascii_lower_hex(sig));
    }
    auto key = XOnlyPublicKey::parse(hex(pk));
    bool ok = key && schnorr_verify(*key, hex(msg), hex(sig));
    EXPECT_EQ(ok, expected);
    ++rows;
  }
  EXPECT_EQ(rows, 15);
}

TEST(Keys, TaprootTweakOfPrivateAndPublicAgree) {
  PrivateKey k = key_of("b7e151628aed2a6abf7158809cf4f3c762e7160f38b4da56a784d9045190cfef");
  XOnlyPublicKey internal = XOnlyPublicKey::from(public_key(k));
  for (std::optional<Hash256> root :
       {std::optional<Hash256>{}, std::optional(sha256(as_bytes("x")))}) {
    TweakedKey q = taproot_tweak(internal, root).value();
    PrivateKey tk = taproot_tweak(k, root).value();
    EXPECT_EQ(XOnlyPublicKey::from(public_key(tk)), q.key);
    Hash256 m = sha256(as_bytes("spend"));
    EXPECT_TRUE(schnorr_verify(q.key, m, schnorr_sign(tk, m, Hash256{})));
  }
}

}  // namespace
}  // namespace tarnovell::btc
