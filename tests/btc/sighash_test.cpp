#include "btc/sighash.h"

#include <gtest/gtest.h>

#include "btc/keys.h"
#include "fixture.h"

namespace tarnovell::btc {
namespace {

using testing::hex;
using testing::hex_array;

TEST(Sighash, Bip143Examples) {
  auto fx = testing::read_json_fixture("bip143_examples.json");
  for (const auto& c : fx["sighashes"]) {
    SCOPED_TRACE(c["name"].get<std::string>());
    Transaction tx = parse_transaction_hex(c["tx"].get<std::string>()).value();
    Hash256 h = segwit_v0_sighash(tx, c["input"], hex(c["script_code"].get<std::string>()),
                                  c["amount"], c["hash_type"])
                    .value();
    EXPECT_EQ(to_hex(h), c["sighash"]);
    if (c.contains("private_key")) {
      PrivateKey k = PrivateKey::from_bytes(hex(c["private_key"].get<std::string>())).value();
      EXPECT_EQ(to_hex(public_key(k).compressed()), c["public_key"]);
      // RFC 6979 reproduces the published signatures byte for byte.
      EXPECT_EQ(to_hex(ecdsa_sign(k, h)), c["signature"]);
    }
  }
}

TEST(Sighash, Bip341KeyPathSpending) {
  auto fx = testing::read_json_fixture("bip341_vectors.json")["keyPathSpending"];
  Transaction tx = parse_transaction_hex(fx["rawUnsignedTx"].get<std::string>()).value();
  std::vector<TxOut> spent;
  for (const auto& u : fx["utxosSpent"])
    spent.push_back(TxOut{u[1].get<std::uint64_t>(), Script{hex(u[0].get<std::string>())}});
  for (const auto& in : fx["inputSpending"]) {
    std::size_t idx = in["txinIndex"];
    std::uint32_t ht = in["hashType"];
    SCOPED_TRACE("input " + std::to_string(idx));
    Hash256 h = taproot_sighash(tx, idx, spent, ht).value();
    EXPECT_EQ(to_hex(h), in["sigHash"]);
    // The published witness signature verifies under the spent output key for our hash.
    Bytes sig = hex(in["witness"].get<std::string>());
    EXPECT_EQ(sig.size(), ht == 0 ? 64u : 65u);
    auto key = XOnlyPublicKey::parse(ByteSpan(spent[idx].script_pubkey.bytes).subspan(2)).value();
    EXPECT_TRUE(schnorr_verify(key, h, ByteSpan(sig).first(64)));
  }
  // Refusals: unknown hash types, SINGLE without its output, wrong spent list, bad annex.
  EXPECT_FALSE(taproot_sighash(tx, 0, spent, 0x04));
  EXPECT_FALSE(taproot_sighash(tx, 0, spent, 0x80));
  EXPECT_FALSE(taproot_sighash(tx, 3, spent, SIGHASH_SINGLE));
  EXPECT_FALSE(taproot_sighash(tx, 0, std::span(spent).first(8), SIGHASH_ALL));
  EXPECT_FALSE(taproot_sighash(tx, 0, spent, SIGHASH_ALL, std::nullopt, Bytes{0x51}));
  EXPECT_TRUE(taproot_sighash(tx, 0, spent, SIGHASH_ALL, std::nullopt, Bytes{0x50, 1}));
}

TEST(Sighash, Bip341OutputKeysAndTapTree) {
  auto fx = testing::read_json_fixture("bip341_vectors.json")["scriptPubKey"];
  for (const auto& c : fx) {
    SCOPED_TRACE(c["internalPubkey"].get<std::string>());
    std::optional<Hash256> root;
    if (c.contains("leaves")) {
      std::vector<Hash256> leaves;
      for (std::size_t i = 0; i < c["leaves"].size(); ++i) {
        const auto& l = c["leaves"][i];
        leaves.push_back(tap_leaf_hash(hex(l[0].get<std::string>()), l[1].get<std::uint8_t>()));
        EXPECT_EQ(to_hex(leaves.back()), c["leafHashes"][i]);
      }
      root = leaves.size() == 1 ? leaves[0] : tap_branch_hash(leaves[0], leaves[1]);
      EXPECT_EQ(to_hex(*root), c["merkleRoot"]);
    }
    auto internal = XOnlyPublicKey::parse(hex(c["internalPubkey"].get<std::string>())).value();
    EXPECT_EQ(to_hex(taproot_tweak(internal, root).value().key.bytes()), c["tweakedPubkey"]);
  }
}

TEST(Sighash, LegacySingleWithoutOutputHashesToOne) {
  auto fx = testing::read_json_fixture("bip143_examples.json");
  Transaction tx = parse_transaction_hex(fx["sighashes"][2]["tx"].get<std::string>()).value();
  ASSERT_EQ(tx.outputs.size(), 1u);
  Hash256 one{};
  one[0] = 1;
  EXPECT_EQ(legacy_sighash(tx, 1, hex("51"), SIGHASH_SINGLE).value(), one);
  EXPECT_NE(legacy_sighash(tx, 0, hex("51"), SIGHASH_SINGLE).value(), one);
  EXPECT_FALSE(legacy_sighash(tx, 2, hex("51"), SIGHASH_ALL));
  // OP_CODESEPARATOR does not take part in the legacy hash.
  EXPECT_EQ(legacy_sighash(tx, 0, hex("ab51ab"), SIGHASH_ALL).value(),
            legacy_sighash(tx, 0, hex("51"), SIGHASH_ALL).value());
}

}  // namespace
}  // namespace tarnovell::btc
