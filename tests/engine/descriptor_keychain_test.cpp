#include "engine/descriptor_keychain.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "fixture.h"

namespace tarnovell::engine {
namespace {

nlohmann::json oracle() {
  std::ifstream in(std::string(TARNOVELL_SOURCE_DIR) +
                   "/tests/fixtures/btc/descriptor_oracle.json");
  std::stringstream ss;
  ss << in.rdbuf();
  return nlohmann::json::parse(ss.str());
}

// The scripts the keychain derives are those an independent descriptor library derived.
TEST(DescriptorKeychain, DerivesTheScriptsOfTheIndependentOracle) {
  int checked = 0;
  for (const auto& entry : oracle()) {
    for (const auto& path : entry.value("paths", nlohmann::json::array())) {
      auto d = btc::parse_descriptor(path["descriptor"].get<std::string>());
      ASSERT_TRUE(d) << path["descriptor"];
      auto k = descriptor_keychain(*d);
      if (!k) continue;  // kinds whose inputs are not sized (taproot script trees)
      for (const auto& derived : path["derived"]) {
        auto s = k->derive(derived["index"].get<std::uint32_t>());
        ASSERT_TRUE(s);
        EXPECT_EQ(btc::to_hex(s->bytes), derived["script_pubkey"].get<std::string>())
            << path["descriptor"];
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 10);
}

TEST(DescriptorKeychain, InputWeightsAreTheLargestSignedInputs) {
  const char* xpub =
      "xpub6CFtfy4QXsEUW5CtgE7mZe1Lvs15Yw7ctjdyaDRy89JdhtyM1wFf8uY2BdyJ3JmAFfrHdw77hEit1ebVXxB2dytG"
      "Avq9mmQJ2c83G1q8P7A";
  auto key = [&](int i) { return std::string(xpub) + "/" + std::to_string(i) + "/*"; };
  struct Case {
    std::string descriptor;
    std::uint32_t weight;
  };
  // Outpoint and sequence 160 WU; then script_sig x 4 and the witness x 1.
  const Case cases[] = {
      // 1 + (1 + 73) + (1 + 33) witness bytes: the familiar 68.25 vB.
      {"wpkh(" + key(0) + ")", 160 + 4 + 109},
      // script_sig: its length byte, 74 + 34; and the empty witness count.
      {"pkh(" + key(0) + ")", 160 + 4 * 109 + 1},
      {"sh(wpkh(" + key(0) + "))", 160 + 4 * 24 + 109},
      // 2 of 3: count, empty item, two signatures, script of 105 bytes with its length.
      {"wsh(sortedmulti(2," + key(0) + "," + key(1) + "," + key(2) + "))",
       160 + 4 + 1 + 1 + 2 * 74 + 1 + 105},
      {"tr(" + key(0) + ")", 160 + 4 + 67},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.descriptor);
    auto d = btc::parse_descriptor(c.descriptor);
    ASSERT_TRUE(d) << d.error().what;
    auto w = max_input_weight(*d);
    ASSERT_TRUE(w) << w.error().what;
    EXPECT_EQ(*w, c.weight);
  }
}

TEST(DescriptorKeychain, PsbtRecordsCarryKeyOriginsAndScripts) {
  auto d = btc::parse_descriptor(
      "wsh(sortedmulti(2,[d34db33f/48'/0'/0'/"
      "2']"
      "xpub6CFtfy4QXsEUW5CtgE7mZe1Lvs15Yw7ctjdyaDRy89JdhtyM1wFf8uY2BdyJ3JmAFfrHdw77hEit1ebVXxB2dytG"
      "Avq9mmQJ2c83G1q8P7A/1/*,"
      "xpub6CFtfy4QXsEUW5CtgE7mZe1Lvs15Yw7ctjdyaDRy89JdhtyM1wFf8uY2BdyJ3JmAFfrHdw77hEit1ebVXxB2dytG"
      "Avq9mmQJ2c83G1q8P7A/2/*))");
  ASSERT_TRUE(d) << d.error().what;
  auto k = descriptor_keychain(*d);
  ASSERT_TRUE(k) << k.error().what;
  btc::PsbtInput in;
  ASSERT_TRUE(k->describe_input(in, 5));
  auto scripts = btc::derive_scripts(*d, 5);
  ASSERT_TRUE(scripts);
  EXPECT_EQ(in.witness_script, scripts->witness_script);
  ASSERT_EQ(in.bip32_derivation.size(), 2u);
  bool found_origin = false;
  for (const auto& [pub, src] : in.bip32_derivation) {
    EXPECT_EQ(pub.size(), 33u);
    EXPECT_EQ(src.path.back(), 5u);
    if (src.fingerprint == 0xd34db33f) {
      found_origin = true;
      EXPECT_EQ(src.path.size(), 6u);  // 48'/0'/0'/2'/1/5
    }
  }
  EXPECT_TRUE(found_origin);

  auto multipath = btc::parse_descriptor(
      "wpkh("
      "xpub6CFtfy4QXsEUW5CtgE7mZe1Lvs15Yw7ctjdyaDRy89JdhtyM1wFf8uY2BdyJ3JmAFfrHdw77hEit1ebVXxB2dytG"
      "Avq9mmQJ2c83G1q8P7A/<0;1>/*)");
  ASSERT_TRUE(multipath);
  EXPECT_FALSE(descriptor_keychain(*multipath));
}

}  // namespace
}  // namespace tarnovell::engine
