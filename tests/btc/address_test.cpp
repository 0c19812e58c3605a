#include "btc/address.h"

#include <gtest/gtest.h>

#include "btc/base58.h"
#include "btc/bech32.h"
#include "fixture.h"

namespace tarnovell::btc {
namespace {

using testing::hex;

std::string lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return s;
}

TEST(Base58, Vectors) {
  for (const auto& v : testing::read_json_fixture("base58_vectors.json")) {
    Bytes data = hex(v[0].get<std::string>());
    std::string text = v[1];
    EXPECT_EQ(base58_encode(data), text);
    EXPECT_EQ(base58_decode(text).value(), data) << text;
  }
  for (const char* bad : {"0", "O", "I", "l", "3SEo3LWLoPnt C", "\xff"})
    EXPECT_FALSE(base58_decode(bad)) << bad;
  EXPECT_FALSE(base58_decode(std::string(kMaxBase58Length + 1, '2')));
  // Base58Check: a flipped character breaks the checksum.
  std::string good = base58check_encode(hex("00751e76e8199196d454941c45d1b3a323f1433bd6"));
  EXPECT_EQ(good, "1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH");
  std::string bad = good;
  bad[5] = bad[5] == 'a' ? 'b' : 'a';
  EXPECT_FALSE(base58check_decode(bad));
  EXPECT_FALSE(base58check_decode("1111"));
}

TEST(Bech32, Bip173AndBip350Strings) {
  auto fx = testing::read_json_fixture("bech32_vectors.json");
  for (const auto& s : fx["valid_bech32"]) {
    auto d = bech32_decode(s.get<std::string>());
    ASSERT_TRUE(d) << s;
    EXPECT_EQ(d->encoding, Bech32Encoding::Bech32) << s;
    EXPECT_EQ(bech32_encode(d->hrp, d->values, d->encoding), lower(s)) << s;
  }
  for (const auto& s : fx["valid_bech32m"]) {
    auto d = bech32_decode(s.get<std::string>());
    ASSERT_TRUE(d) << s;
    EXPECT_EQ(d->encoding, Bech32Encoding::Bech32m) << s;
    EXPECT_EQ(bech32_encode(d->hrp, d->values, d->encoding), lower(s)) << s;
  }
  for (const auto& c : fx["invalid"]) {
    std::string text;
    if (c.contains("hex")) {
      Bytes b = hex(c["hex"].get<std::string>());
      text.assign(b.begin(), b.end());
    } else {
      text = c["text"];
    }
    EXPECT_FALSE(bech32_decode(text)) << c["why"];
  }
}

TEST(Address, SegwitVectors) {
  auto fx = testing::read_json_fixture("bech32_vectors.json");
  for (const auto& v : fx["valid_addresses"]) {
    std::string text = v[0];
    auto a = parse_address(text);
    ASSERT_TRUE(a) << text << ": " << a.error().what;
    EXPECT_EQ(to_hex(a->script_pubkey.bytes), v[1]) << text;
    Network n = lower(text).starts_with("bc1") ? Network::Bitcoin : Network::Signet;
    EXPECT_EQ(address_from_script(a->script_pubkey.bytes, n).value(), lower(text));
  }
  for (const auto& v : fx["invalid_addresses"])
    EXPECT_FALSE(parse_address(v[0].get<std::string>())) << v[0] << ": " << v[1];
}

TEST(Address, TaprootVectorAddresses) {
  auto fx = testing::read_json_fixture("bip341_vectors.json");
  for (const auto& c : fx["scriptPubKey"]) {
    Bytes script = hex("5120" + c["tweakedPubkey"].get<std::string>());
    EXPECT_EQ(address_from_script(script, Network::Bitcoin).value(), c["address"]);
    auto a = parse_address(c["address"].get<std::string>()).value();
    EXPECT_EQ(a.type, AddressType::P2TR);
  }
}

TEST(Address, TypesAndNetworks) {
  struct Case {
    const char* text;
    AddressType type;
    std::vector<Network> networks;
  };
  using N = Network;
  const std::vector<N> all_test = {N::Testnet, N::Testnet4, N::Signet, N::Regtest};
  const std::vector<N> tb = {N::Testnet, N::Testnet4, N::Signet};
  std::vector<Case> cases = {
      {"1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH", AddressType::P2PKH, {N::Bitcoin}},
      {"3CNHUhP3uyB9EUtRLsmvFUmvGdjGdkTxJw", AddressType::P2SH, {N::Bitcoin}},
      {"mrCDrCybB6J1vRfbwM5hemdJz73FwDBC8r", AddressType::P2PKH, all_test},
      {"2N3vVYSK5XRgVSGWy21PnsRmBUywSQNdCsf", AddressType::P2SH, all_test},
      {"bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4", AddressType::P2WPKH, {N::Bitcoin}},
      {"tb1qw508d6qejxtdg4y5r3zarvary0c5xw7kxpjzsx", AddressType::P2WPKH, tb},
      {"bcrt1qw508d6qejxtdg4y5r3zarvary0c5xw7kygt080", AddressType::P2WPKH, {N::Regtest}},
      {"bc1qrp33g0q5c5txsp9arysrx4k6zdkfs4nce4xj0gdcccefvpysxf3qccfmv3",
       AddressType::P2WSH,
       {N::Bitcoin}},
      {"bc1pfeessrawgf", AddressType::P2A, {N::Bitcoin}},
      {"BC1SW50QGDZ25J", AddressType::WitnessUnknown, {N::Bitcoin}},
  };
  for (const Case& c : cases) {
    auto a = parse_address(c.text);
    ASSERT_TRUE(a) << c.text << ": " << a.error().what;
    EXPECT_EQ(a->type, c.type) << c.text;
    EXPECT_EQ(a->networks, c.networks) << c.text;
    for (Network n : kAllNetworks) {
      bool expected = std::find(c.networks.begin(), c.networks.end(), n) != c.networks.end();
      EXPECT_EQ(is_valid_for(*a, n), expected) << c.text << " on " << network_name(n);
      EXPECT_EQ(parse_address_for(c.text, n).has_value(), expected);
      if (expected) {
        bool segwit = c.type != AddressType::P2PKH && c.type != AddressType::P2SH;
        EXPECT_EQ(address_from_script(a->script_pubkey.bytes, n).value(),
                  segwit ? lower(c.text) : std::string(c.text));
      }
    }
  }
  // Base58 payloads of the wrong size or an unknown version byte are refused.
  EXPECT_FALSE(parse_address(base58check_encode(hex("00751e76e8199196d454941c45d1b3a323f1433b"))));
  EXPECT_FALSE(
      parse_address(base58check_encode(hex("30751e76e8199196d454941c45d1b3a323f1433bd6"))));
  EXPECT_FALSE(parse_address(""));
  EXPECT_FALSE(parse_address(" bc1qw508d6qejxtdg4y5r3zarvary0c5xw7kv8f3t4"));
  EXPECT_FALSE(address_from_script(hex("6a0101"), Network::Bitcoin));
}

}  // namespace
}  // namespace tarnovell::btc
