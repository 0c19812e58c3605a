// Output descriptors against BIP-380 checksum vectors and @bitcoinerlab/descriptors (fixture made
// by tests/oracle-descriptors/make_descriptor_fixture.mjs).
#include <gtest/gtest.h>

#include "btc/descriptor.h"
#include "btc/descriptor_checksum.h"
#include "fixture.h"

namespace tarnovell::btc {
namespace {

using testing::read_json_fixture;

TEST(DescriptorChecksum, Bip380Vectors) {
  EXPECT_EQ(descriptor_checksum("raw(deadbeef)"), "89f8spxm");
  EXPECT_TRUE(strip_descriptor_checksum("raw(deadbeef)#89f8spxm").has_value());
  EXPECT_EQ(*strip_descriptor_checksum("raw(deadbeef)"), "raw(deadbeef)");
  const char* bad[] = {"raw(deadbeef)#",         "raw(deadbeef)#89f8spxmx",
                       "raw(deadbeef)#89f8spx",  "raw(deadbeef)#89f8spxn",
                       "raw(deedbeef)#89f8spxm", "raw(deadbeef)##9f8spxm",
                       "raw(Ü)#00000000"};
  for (const char* text : bad) EXPECT_FALSE(strip_descriptor_checksum(text).has_value()) << text;
}

std::string hex_or_null(const std::optional<Script>& s) {
  return s ? to_hex(s->bytes) : std::string("null");
}
std::string json_or_null(const nlohmann::json& j) {
  return j.is_null() ? std::string("null") : j.get<std::string>();
}

// Every form parses, prints back canonically with the oracle's checksum, splits into the
// oracle's single-path descriptors, and derives the oracle's scripts at each index.
TEST(Descriptor, AccountFormsDeriveWhatTheOracleDerives) {
  for (const auto& c : read_json_fixture("descriptor_oracle.json")) {
    const std::string text = c["descriptor"];
    SCOPED_TRACE(text);
    auto d = parse_descriptor(text);
    ASSERT_TRUE(d.has_value()) << d.error().what;
    EXPECT_EQ(to_string(*d), text + "#" + c["checksum"].get<std::string>());
    auto with_sum = parse_descriptor(to_string(*d));
    ASSERT_TRUE(with_sum.has_value());
    EXPECT_EQ(*with_sum, *d);
    auto singles = split_multipath(*d);
    ASSERT_TRUE(singles.has_value());
    ASSERT_EQ(singles->size(), c["paths"].size());
    for (std::size_t p = 0; p < singles->size(); ++p) {
      const auto& want = c["paths"][p];
      const Descriptor& s = (*singles)[p];
      EXPECT_EQ(to_string_without_checksum(s), want["descriptor"].get<std::string>());
      for (const auto& at : want["derived"]) {
        auto got = derive_scripts(s, at["index"].get<std::uint32_t>());
        ASSERT_TRUE(got.has_value()) << got.error().what;
        EXPECT_EQ(to_hex(got->script_pubkey.bytes), at["script_pubkey"].get<std::string>());
        EXPECT_EQ(hex_or_null(got->witness_script), json_or_null(at["witness_script"]));
        EXPECT_EQ(hex_or_null(got->redeem_script), json_or_null(at["redeem_script"]));
        auto address = address_at(s, at["index"].get<std::uint32_t>(),
                                  c["testnet"].get<bool>() ? Network::Testnet : Network::Bitcoin);
        EXPECT_EQ(address ? *address : std::string("null"), json_or_null(at["address"]));
      }
    }
  }
}

const char* kXpub =
    "xpub6DknhdAsmeDQc7uaCcTBvPM5HJ2sN2gaBmNiJJtpczK3hMQWdKeodaBUSgi9qJrMKqPLqPuNFa7egPzCn8oJ7uU"
    "1zzhgAeHvzgYpxqchsQS";

TEST(Descriptor, CanonicalFormUsesApostrophesAndLowerCase) {
  const std::string in = std::string("wpkh([4BA43603/48h/0H/0'/2h]") + kXpub + "/<0;1>/*)";
  auto d = parse_descriptor(in);
  // "0H" is not a hardened marker.
  EXPECT_FALSE(d.has_value());
  auto ok = parse_descriptor(std::string("wpkh([4BA43603/48h/0h/0'/2h]") + kXpub + "/<0;1>/*)");
  ASSERT_TRUE(ok.has_value()) << ok.error().what;
  EXPECT_EQ(to_string_without_checksum(*ok),
            std::string("wpkh([4ba43603/48'/0'/0'/2']") + kXpub + "/<0;1>/*)");
}

TEST(Descriptor, RefusesWhatCannotBeAPublicWallet) {
  const std::string k = kXpub;
  const std::string bad[] = {
      "wpkh(" + k + "/<0;1>/*)#00000000",                     // wrong checksum
      "wpkh(" + k + "/1h/*)",                                 // hardened step after a public key
      "wpkh(" + k + "/*h)",                                   // hardened wildcard
      "wpkh(" + k + "/*/0)",                                  // wildcard not last
      "wpkh(" + k + "/<0;1>/<2;3>/*)",                        // two multipath steps
      "wpkh(" + k + "/<0;0>/*)",                              // repeated alternative
      "wpkh(" + k + "/<0>/*)",                                // one alternative
      "wsh(multi(2," + k + "/<0;1>/*," + k + "/<0;1;2>/*))",  // different path counts
      "wpkh(xprv9s21ZrQH143K3QTDL4LXw2F7HEK3wJUD2nW2nRk4stbPy6cq3jPPqjiChkVvvNKmPGJxWUtg6LnF5kejMRN"
      "NU3TGtRBeJgk33yuGBxrMPHi)",  // private key
      "wpkh("
      "04a34b99f22c790c4e36b2b3c2c35a36db06226e41c692fc82b8b56ac1c540c5bd5b8dec5235a0fa8722476c7"
      "709c02559e3aa73aa03918ba2d492eea75abea235)",  // uncompressed key in segwit
      "sh(sh(wpkh(" + k + ")))",
      "wsh(wsh(pk(" + k + ")))",
      "wsh(sortedmulti(0," + k + "))",
      "wsh(sortedmulti(2," + k + "))",
      "tr(wpkh(" + k + "))",
      "sh(tr(" + k + "))",
      "wpkh(" + k + ",)",
      "wpkh()",
      "foo(" + k + ")",
      "wsh(or_d(pk(" + k + "),)",
  };
  for (const std::string& text : bad) {
    EXPECT_FALSE(parse_descriptor(text).has_value()) << text;
  }
}

TEST(Descriptor, SplitsIntoReceiveAndChange) {
  auto d = parse_descriptor(std::string("wpkh([4ba43603/84'/0'/0']") + kXpub + "/<0;1>/*)");
  ASSERT_TRUE(d.has_value());
  EXPECT_TRUE(is_multipath(*d));
  auto s = split_multipath(*d);
  ASSERT_TRUE(s.has_value());
  ASSERT_EQ(s->size(), 2u);
  EXPECT_EQ(to_string_without_checksum((*s)[1]),
            std::string("wpkh([4ba43603/84'/0'/0']") + kXpub + "/1/*)");
  EXPECT_FALSE(derive_scripts(*d, 0).has_value());  // multipath must be split first
  auto keys = derive_keys((*s)[1], 5);
  ASSERT_TRUE(keys.has_value());
  ASSERT_EQ(keys->size(), 1u);
  EXPECT_EQ((*keys)[0].fingerprint, 0x4ba43603u);
  EXPECT_EQ((*keys)[0].path,
            (std::vector<std::uint32_t>{84 | kHardened, kHardened, kHardened, 1, 5}));
}

TEST(Descriptor, SanityCheckOfAccountForms) {
  for (const auto& c : read_json_fixture("descriptor_oracle.json")) {
    const std::string text = c["descriptor"];
    if (text.rfind("wsh(", 0) != 0) continue;
    auto d = parse_descriptor(text);
    ASSERT_TRUE(d.has_value());
    auto r = check_descriptor_sanity(*d);
    EXPECT_TRUE(r.has_value()) << text << ": " << (r ? "" : r.error().what);
  }
  const std::string k = std::string("[4ba43603/48'/0'/0'/2']") + kXpub;
  const std::string insane[] = {
      "wsh(or_d(pk(" + k + "/<0;1>/*),older(4320)))",             // no signature
      "wsh(sortedmulti(2," + k + "/<0;1>/*," + k + "/<0;1>/*))",  // repeated key
      "wsh(or_d(pk(" + k + "/<0;1>/*),and_v(v:pkh(" + k + "/<0;1>/*),older(4320))))",
      "wsh(and_v(v:pk(" + k + "/<0;1>/*),and_v(v:older(10),older(4194305))))",  // height + time
  };
  for (const std::string& text : insane) {
    auto d = parse_descriptor(text);
    ASSERT_TRUE(d.has_value()) << text;
    EXPECT_FALSE(check_descriptor_sanity(*d).has_value()) << text;
  }
  // The same xpub under different branches is a different key: a vault uses this.
  auto vault = parse_descriptor("wsh(or_d(pk(" + k + "/<0;1>/*),and_v(v:pkh(" + k +
                                "/<2;3>/*),older(4320))))");
  ASSERT_TRUE(vault.has_value());
  EXPECT_TRUE(check_descriptor_sanity(*vault).has_value());
}

}  // namespace
}  // namespace tarnovell::btc
