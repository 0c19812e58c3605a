#include "btc/bip32.h"

#include <gtest/gtest.h>

#include "btc/base58.h"
#include "fixture.h"

namespace tarnovell::btc {
namespace {

using testing::hex;

// The 78-byte payload of an extended key text with its version bytes replaced.
Bytes base58_payload_with_version(const std::string& text, std::uint32_t version) {
  Bytes b = base58check_decode(text).value();
  for (int i = 0; i < 4; ++i)
    b[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(version >> (24 - 8 * i));
  return b;
}

TEST(Bip32, PublishedVectors1To4) {
  auto fx = testing::read_json_fixture("bip32_vectors.json");
  for (const auto& v : fx["valid"]) {
    Bytes seed = hex(v["seed"].get<std::string>());
    ExtendedPrivateKey master = master_key_from_seed(seed, NetworkKind::Main).value();
    ExtendedPublicKey parent_pub = neuter(master);
    for (const auto& c : v["chains"]) {
      std::string path_text = c[0], xpub = c[1], xprv = c[2];
      SCOPED_TRACE(path_text);
      DerivationPath path = parse_path(path_text).value();
      ExtendedPrivateKey k = derive_path(master, path).value();
      EXPECT_EQ(encode_xprv(k).view(), xprv);
      EXPECT_EQ(encode_xpub(neuter(k)), xpub);
      // Round trips through the text forms.
      EXPECT_EQ(encode_xprv(parse_xprv(xprv).value()).view(), xprv);
      ExtendedPublicKey parsed = parse_xpub(xpub).value();
      EXPECT_EQ(parsed, neuter(k));
      Bytes raw = serialize_xpub(parsed);
      EXPECT_EQ(raw, base58check_decode(xpub).value());
      EXPECT_EQ(parse_xpub_bytes(raw).value(), parsed);
      // Where the last step is normal, public derivation from the parent agrees.
      if (!path.empty() && !(path.back() & kHardened)) {
        EXPECT_EQ(derive_child(parent_pub, path.back()).value(), parsed);
      }
      parent_pub = parsed;
    }
  }
}

TEST(Bip32, Vector5InvalidKeysAreRefused) {
  auto fx = testing::read_json_fixture("bip32_vectors.json");
  for (const auto& c : fx["invalid"]) {
    std::string text = c[0];
    EXPECT_FALSE(parse_xpub(text)) << c[1];
    EXPECT_FALSE(parse_xprv(text)) << c[1];
    if (auto raw = base58check_decode(text)) {
      EXPECT_FALSE(parse_xpub_bytes(*raw)) << c[1];
    }
  }
}

TEST(Bip32, VersionsAndNetworkKinds) {
  std::string xpub =
      "xpub661MyMwAqRbcFtXgS5sYJABqqG9YLmC4Q1Rdap9gSE8NqtwybGhePY2gZ29ESFjqJoCu1Rupje8YtGqsefD265TM"
      "g7usUDFdp6W1EGMcet8";
  ExtendedPublicKey k = parse_xpub(xpub).value();
  EXPECT_EQ(k.kind, NetworkKind::Main);
  ExtendedPublicKey t = k;
  t.kind = NetworkKind::Test;
  std::string tpub = encode_xpub(t);
  EXPECT_TRUE(tpub.starts_with("tpub"));
  EXPECT_EQ(parse_xpub(tpub).value().kind, NetworkKind::Test);
  EXPECT_EQ(extended_key_version(xpub), ExtendedKeyVersion::Xpub);
  EXPECT_EQ(extended_key_version(tpub), ExtendedKeyVersion::Tpub);
  EXPECT_EQ(
      extended_key_version("xprv9s21ZrQH143K3QTDL4LXw2F7HEK3wJUD2nW2nRk4stbPy6cq3jPPqjiChkVvvN"
                           "KmPGJxWUtg6LnF5kejMRNNU3TGtRBeJgk33yuGBxrMPHi"),
      ExtendedKeyVersion::Xprv);
  EXPECT_EQ(extended_key_version("not a key"), ExtendedKeyVersion::Unreadable);
  // A zpub (SLIP-132) carries the same data under another version: refused, and told apart.
  Bytes payload = base58_payload_with_version(xpub, 0x04b24746);
  std::string zpub = base58check_encode(payload);
  EXPECT_TRUE(zpub.starts_with("zpub"));
  EXPECT_EQ(extended_key_version(zpub), ExtendedKeyVersion::Other);
  EXPECT_FALSE(parse_xpub(zpub));
  EXPECT_FALSE(derive_child(k, kHardened));
}

TEST(Bip32, Fingerprint) {
  ExtendedPrivateKey m =
      master_key_from_seed(hex("000102030405060708090a0b0c0d0e0f"), NetworkKind::Main).value();
  // BIP-32 vector 1: m/0' has parent fingerprint 3442193e.
  EXPECT_EQ(m.fingerprint(), 0x3442193eu);
  EXPECT_EQ(derive_child(m, kHardened).value().parent_fingerprint, 0x3442193eu);
  EXPECT_FALSE(master_key_from_seed(Bytes(15, 1), NetworkKind::Main));
  EXPECT_FALSE(master_key_from_seed(Bytes(65, 1), NetworkKind::Main));
}

TEST(Bip32, PathText) {
  struct Case {
    const char* text;
    DerivationPath path;
  };
  for (const Case& c :
       {Case{"m", {}}, Case{"", {}}, Case{"m/0", {0}},
        Case{"m/84'/0'/0'", {84 | kHardened, kHardened, kHardened}},
        Case{"84h/1h/0h/2h", {84 | kHardened, 1 | kHardened, kHardened, 2 | kHardened}},
        Case{"m/2147483647h/1", {0xffffffffu, 1}}}) {
    EXPECT_EQ(parse_path(c.text).value(), c.path) << c.text;
  }
  for (const char* bad : {"m/", "m//1", "/1", "m/1/", "m/2147483648", "m/2147483648h", "m/-1",
                          "m/1H", "m/1''", "m/ 1", "x/1", "m/01a", "M/1", "m/99999999999"})
    EXPECT_FALSE(parse_path(bad)) << bad;
  DerivationPath deep(256, 0);
  std::string deep_text = "m";
  for (std::size_t i = 0; i < deep.size(); ++i) deep_text += "/0";
  EXPECT_FALSE(parse_path(deep_text));

  DerivationPath p = parse_path("m/48h/1h/0h/2h").value();
  EXPECT_EQ(format_path(p), "m/48'/1'/0'/2'");
  EXPECT_EQ(format_path(p, HardenedMarker::H), "m/48h/1h/0h/2h");
  EXPECT_EQ(format_path(p, HardenedMarker::Apostrophe, false), "48'/1'/0'/2'");
  EXPECT_EQ(format_path({}), "m");
  EXPECT_EQ(format_path({}, HardenedMarker::Apostrophe, false), "");
}

TEST(Bip32, KeyOriginText) {
  KeyOrigin o = parse_key_origin("[D34DB33F/48h/1h/0h/2h]").value();
  EXPECT_EQ(o.fingerprint, 0xd34db33fu);
  EXPECT_EQ(format_key_origin(o), "[d34db33f/48'/1'/0'/2']");
  EXPECT_EQ(format_key_origin(o, HardenedMarker::H), "[d34db33f/48h/1h/0h/2h]");
  EXPECT_EQ(parse_key_origin("[d34db33f/48'/1'/0'/2']").value(), o);
  EXPECT_EQ(format_key_origin(parse_key_origin("[00000000]").value()), "[00000000]");
  for (const char* bad : {"d34db33f/48'", "[d34db33f/]", "[d34db33]", "[d34db33f48']",
                          "[d34db33g/1]", "[d34db33f/1] ", "[d34db33f/m/1]", "[]"})
    EXPECT_FALSE(parse_key_origin(bad)) << bad;
  EXPECT_EQ(format_fingerprint(0x0000abcd), "0000abcd");
  EXPECT_FALSE(parse_fingerprint("abc"));
}

}  // namespace
}  // namespace tarnovell::btc
