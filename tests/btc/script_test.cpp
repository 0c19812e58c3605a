#include "btc/script.h"

#include <gtest/gtest.h>

#include "fixture.h"

namespace tarnovell::btc {
namespace {

using testing::hex;

TEST(Script, MinimalPushes) {
  struct Case {
    Bytes data;
    const char* expected_prefix;
  };
  // Lengths at each encoding boundary and the single-byte opcode forms.
  for (const Case& c : {Case{{}, "00"}, Case{{0x05}, "55"}, Case{{0x10}, "60"}, Case{{0x81}, "4f"},
                        Case{{0x00}, "0100"}, Case{{0x11}, "0111"}, Case{Bytes(75, 1), "4b"},
                        Case{Bytes(76, 1), "4c4c"}, Case{Bytes(255, 1), "4cff"},
                        Case{Bytes(256, 1), "4d0001"}, Case{Bytes(65536, 1), "4e00000100"}}) {
    Script s = ScriptBuilder().push(c.data).build();
    std::string h = to_hex(s.bytes);
    EXPECT_EQ(h.substr(0, std::string(c.expected_prefix).size()), c.expected_prefix)
        << c.data.size();
    auto ops = parse_script(s.bytes).value();
    ASSERT_EQ(ops.size(), 1u);
    if (c.data.size() > 1 || (c.data.size() == 1 && c.data[0] == 0) ||
        (c.data.size() == 1 && c.data[0] > 16 && c.data[0] != 0x81)) {
      EXPECT_EQ(ops[0].data, c.data);
    }
  }
}

TEST(Script, NumbersAsScriptNum) {
  struct Case {
    std::int64_t n;
    const char* hex;
  };
  for (const Case& c :
       {Case{0, "00"}, Case{-1, "4f"}, Case{16, "60"}, Case{17, "0111"}, Case{127, "017f"},
        Case{128, "028000"}, Case{-128, "028080"}, Case{255, "02ff00"}, Case{4320, "02e010"},
        Case{65535, "03ffff00"}, Case{-2147483647, "04ffffffff"}}) {
    EXPECT_EQ(to_hex(ScriptBuilder().push_int(c.n).build().bytes), c.hex) << c.n;
  }
}

TEST(Script, ParseRefusesTruncatedPushes) {
  for (const char* bad : {"01", "4c", "4c01", "4d0100", "4e01000000", "4effffffff00"})
    EXPECT_FALSE(parse_script(hex(bad))) << bad;
  auto ops = parse_script(hex("76a914751e76e8199196d454941c45d1b3a323f1433bd688ac")).value();
  ASSERT_EQ(ops.size(), 5u);
  EXPECT_EQ(ops[2].data, hex("751e76e8199196d454941c45d1b3a323f1433bd6"));
  EXPECT_EQ(ops[4].opcode, OP_CHECKSIG);
}

TEST(Script, TemplatesAndClassification) {
  Hash160 h20 = testing::hex_array<20>("751e76e8199196d454941c45d1b3a323f1433bd6");
  Hash256 h32{};
  h32.fill(0x11);
  struct Case {
    Script script;
    OutputType type;
    std::size_t payload;
  };
  for (const Case& c :
       {Case{p2pkh_script(h20), OutputType::P2PKH, 20},
        Case{p2sh_script(h20), OutputType::P2SH, 20},
        Case{p2wpkh_script(h20), OutputType::P2WPKH, 20},
        Case{p2wsh_script(h32), OutputType::P2WSH, 32},
        Case{p2tr_script(h32), OutputType::P2TR, 32}, Case{p2a_script(), OutputType::P2A, 2},
        Case{witness_script(2, Bytes(16, 7)).value(), OutputType::WitnessUnknown, 16},
        Case{Script{hex("6a0401020304")}, OutputType::NullData, 0},
        Case{Script{hex("0015"
                        "000000000000000000000000000000000000000000")},
             OutputType::NonStandard, 0},
        Case{Script{hex("51")}, OutputType::NonStandard, 0}}) {
    OutputInfo info = classify_output(c.script.bytes);
    EXPECT_EQ(info.type, c.type) << to_hex(c.script.bytes);
    EXPECT_EQ(info.payload.size(), c.payload) << to_hex(c.script.bytes);
  }
  EXPECT_EQ(to_hex(p2a_script().bytes), "51024e73");
  EXPECT_FALSE(witness_script(0, Bytes(21, 0)));
  EXPECT_FALSE(witness_script(17, Bytes(20, 0)));
  EXPECT_FALSE(witness_script(1, Bytes(41, 0)));
}

// Electrum's documentation gives this example: the P2PKH script of
// 1A1zP1eP5QGefi2DMPTfTL5SLmv7DivfNa.
TEST(Script, ElectrumScriptHash) {
  EXPECT_EQ(electrum_script_hash(hex("76a91462e907b15cbf27d5425399ebf6f0fb50ebb88f1888ac")),
            "8b01df4e368ea28f8dc0423bcf7a4923e3a12d307c875e47a0cfbf90b5c39161");
}

}  // namespace
}  // namespace tarnovell::btc
