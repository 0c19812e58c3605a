#include "btc/transaction.h"

#include <gtest/gtest.h>

#include <unordered_set>

#include "btc/serialize.h"
#include "fixture.h"

namespace tarnovell::btc {
namespace {

using testing::hex;

constexpr const char* kGenesisCoinbase =
    "01000000010000000000000000000000000000000000000000000000000000000000000000ffffffff4d04ffff001d"
    "0104455468652054696d65732030332f4a616e2f32303039204368616e63656c6c6f72206f6e206272696e6b206f"
    "66207365636f6e64206261696c6f757420666f722062616e6b73ffffffff0100f2052a01000000434104678afdb0"
    "fe5548271967f1a67130b7105cd6a828e03909a67962e0ea1f61deb649f6bc3f4cef38c4f35504e51ec112de5c38"
    "4df7ba0b8d578a4c702b6bf11d5fac00000000";

TEST(Transaction, GenesisCoinbaseTxid) {
  Transaction tx = parse_transaction_hex(kGenesisCoinbase).value();
  EXPECT_EQ(txid(tx).to_hex(), "4a5e1e4baab89f3a32518a88c31bc87f618f76673e2cc77ab2127b7afdeda33b");
  EXPECT_EQ(wtxid(tx), txid(tx));
  EXPECT_EQ(to_hex(serialize(tx)), kGenesisCoinbase);
  EXPECT_EQ(weight(tx), 4 * serialize(tx).size());
  EXPECT_EQ(tx.outputs.at(0).value, 5'000'000'000u);
}

// Lengths past one byte of compact size, with and without witness data: the counted weight is
// the weight of the bytes.
TEST(Transaction, WeightCountsWideLengths) {
  for (bool witness : {false, true}) {
    Transaction tx;
    TxIn in;
    in.script_sig.bytes = Bytes(300, 0x51);
    if (witness) {
      in.witness = std::vector<Bytes>(260, Bytes(1, 1));
      in.witness.push_back(Bytes(70'000, 1));
    }
    tx.inputs = std::vector<TxIn>(3, in);
    tx.inputs[1].witness.clear();
    tx.outputs = std::vector<TxOut>(254, TxOut{1, Script{Bytes(253, 0x6a)}});
    EXPECT_EQ(weight(tx), serialize_without_witness(tx).size() * 3 + serialize(tx).size());
  }
}

TEST(Transaction, WitnessRoundTripAndSizes) {
  auto fx = testing::read_json_fixture("bip143_examples.json");
  for (const auto& signed_hex : fx["signed"]) {
    std::string h = signed_hex.get<std::string>();
    Transaction tx = parse_transaction_hex(h).value();
    ASSERT_TRUE(has_witness(tx));
    EXPECT_EQ(to_hex(serialize(tx)), h);
    Bytes base = serialize_without_witness(tx);
    EXPECT_LT(base.size(), h.size() / 2);
    EXPECT_EQ(weight(tx), base.size() * 3 + h.size() / 2);
    EXPECT_EQ(vsize(tx), (weight(tx) + 3) / 4);
    EXPECT_NE(txid(tx), wtxid(tx));
    // The txid ignores the witness: stripping it keeps the id.
    Transaction stripped = tx;
    for (TxIn& in : stripped.inputs) in.witness.clear();
    EXPECT_EQ(txid(stripped), txid(tx));
  }
}

TEST(Transaction, TxidText) {
  auto t = Txid::from_hex("4a5e1e4baab89f3a32518a88c31bc87f618f76673e2cc77ab2127b7afdeda33b");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->bytes[0], 0x3b);
  EXPECT_FALSE(Txid::from_hex("4a5e"));
  std::unordered_set<OutPoint> seen{OutPoint{*t, 0}, OutPoint{*t, 1}, OutPoint{*t, 0}};
  EXPECT_EQ(seen.size(), 2u);
  EXPECT_FALSE(Txid::from_hex(std::string(64, 'g')));
}

// Hostile inputs: each must fail cleanly, without a large allocation from its length prefixes.
TEST(Transaction, StrictParsingRefusesMalformedBytes) {
  std::string unsigned_p2wpkh =
      testing::read_json_fixture("bip143_examples.json")["sighashes"][0]["tx"];
  std::string signed_p2wpkh = testing::read_json_fixture("bip143_examples.json")["signed"][0];
  struct Case {
    const char* name;
    std::string hex;
  };
  std::vector<Case> cases = {
      {"empty", ""},
      {"version only", "01000000"},
      {"trailing byte", unsigned_p2wpkh + "00"},
      {"truncated", unsigned_p2wpkh.substr(0, unsigned_p2wpkh.size() - 2)},
      {"input count past the data", "01000000ffffffffff0000000000"},
      {"output count past the data",
       "0100000000"
       "01fe"
       "ffffffff00000000"},
      {"script length past the data", "0100000001" + std::string(64, '0') +
                                          "00000000"
                                          "feffffff7f"
                                          "ffffffff0000000000"},
      {"non-canonical count", "01000000fd0100" + unsigned_p2wpkh.substr(10)},
      {"unknown flag", "010000000002" + signed_p2wpkh.substr(12)},
      {"witness flag without witness data",
       "010000000001" + unsigned_p2wpkh.substr(8, unsigned_p2wpkh.size() - 16) + "0000" +
           "11000000"},
      {"value above the money supply", "0100000001" + std::string(64, '0') +
                                           "0000000000ffffffff01"
                                           "0140075af0750700"
                                           "00" +
                                           "00000000"},
  };
  for (const Case& c : cases) {
    auto b = from_hex(c.hex);
    ASSERT_TRUE(b) << c.name;
    EXPECT_FALSE(parse_transaction(*b)) << c.name;
  }
  // Nothing larger than a block can hold is looked at.
  Bytes huge = hex(unsigned_p2wpkh);
  huge.resize(kMaxTransactionSize + 1, 0);
  EXPECT_FALSE(parse_transaction(huge));
  // The same signed bytes are refused where only the legacy form is allowed.
  EXPECT_FALSE(parse_transaction_hex(signed_p2wpkh, ParseOptions{.allow_witness = false}));
  EXPECT_TRUE(parse_transaction_hex(unsigned_p2wpkh, ParseOptions{.allow_witness = false}));
}

TEST(Serialize, CompactSizeIsCanonical) {
  struct Case {
    std::uint64_t n;
    const char* hex;
  };
  for (const Case& c : {Case{0, "00"}, Case{252, "fc"}, Case{253, "fdfd00"}, Case{65535, "fdffff"},
                        Case{65536, "fe00000100"}, Case{0x100000000ULL, "ff0000000001000000"}}) {
    Bytes out;
    write_compact_size(out, c.n);
    EXPECT_EQ(to_hex(out), c.hex);
    EXPECT_EQ(compact_size_length(c.n), out.size());
    Reader r(out);
    EXPECT_EQ(r.compact_size().value(), c.n);
  }
  // Values that a shorter form could hold, and a truncated one.
  for (const char* bad : {"fdfc00", "feffff0000", "ffffffffff00000000", "fd00"}) {
    Bytes b = hex(bad);
    Reader r(b);
    EXPECT_FALSE(r.compact_size()) << bad;
  }
}

}  // namespace
}  // namespace tarnovell::btc
