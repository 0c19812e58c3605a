// PSBT parsing and serialising against the BIP-174 test vectors.
#include <gtest/gtest.h>

#include "btc/base64.h"
#include "btc/psbt.h"
#include "fixture.h"

namespace tarnovell::btc {
namespace {

using testing::read_json_fixture;

TEST(Psbt, Bip174ValidVectorsRoundTripExactly) {
  auto v = read_json_fixture("bip174_vectors.json");
  for (const auto& b64 : v["valid"]) {
    const std::string text = b64;
    SCOPED_TRACE(text);
    auto p = psbt_from_base64(text);
    ASSERT_TRUE(p.has_value()) << p.error().what;
    EXPECT_EQ(psbt_to_base64(*p), text);
  }
}

TEST(Psbt, Bip174InvalidVectorsAreRefused) {
  auto v = read_json_fixture("bip174_vectors.json");
  for (const auto& c : v["invalid"]) {
    SCOPED_TRACE(c["case"].get<std::string>());
    EXPECT_FALSE(psbt_from_base64(c["base64"].get<std::string>()).has_value());
  }
}

TEST(Psbt, KeepsUnknownAndProprietaryRecords) {
  auto v = read_json_fixture("bip174_vectors.json");
  // The last valid vector carries an unknown input record (type 0x0f).
  auto p = psbt_from_base64(v["valid"][5].get<std::string>());
  ASSERT_TRUE(p.has_value());
  const RawRecords& unknown = p->inputs.at(0).unknown;
  ASSERT_EQ(unknown.size(), 1u);
  EXPECT_EQ(to_hex(unknown.begin()->first), "0f010203040506070809");
  EXPECT_EQ(to_hex(unknown.begin()->second), "0102030405060708090a0b0c0d0e0f");
  // A proprietary input record (0xfc) survives a round trip unchanged.
  Bytes raw = serialize_psbt(*p);
  Psbt q = *p;
  q.inputs[0].unknown[Bytes{0xfc, 0x03, 'a', 'b', 'c', 0x01}] = Bytes{0xde, 0xad};
  auto again = parse_psbt(serialize_psbt(q));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, q);
  EXPECT_NE(serialize_psbt(q), raw);
}

TEST(Base64, StrictPadding) {
  EXPECT_EQ(base64_encode(as_bytes("foob")), "Zm9vYg==");
  EXPECT_EQ(to_hex(*base64_decode("Zm9vYmE=")), to_hex(as_bytes("fooba")));
  for (const char* bad : {"Zm9vYg", "Zm9vYg=", "Zm9vYh==", "Zm9v=mE=", "Zm9v YmE=", "Zm9vYmE==="}) {
    EXPECT_FALSE(base64_decode(bad).has_value()) << bad;
  }
}

TEST(Psbt, GarbageNeverCrashes) {
  auto v = read_json_fixture("bip174_vectors.json");
  auto good = base64_decode(v["valid"][3].get<std::string>());
  ASSERT_TRUE(good.has_value());
  // Every truncation and many single-byte changes of a valid PSBT.
  for (std::size_t n = 0; n < good->size(); ++n) {
    (void)parse_psbt(ByteSpan(good->data(), n));
  }
  for (std::size_t i = 0; i < good->size(); ++i) {
    for (std::uint8_t x : {0x01, 0x80, 0xff}) {
      Bytes b = *good;
      b[i] ^= x;
      (void)parse_psbt(b);
    }
  }
}

}  // namespace
}  // namespace tarnovell::btc
