#include "btc/bip39.h"

#include <gtest/gtest.h>

#include "btc/address.h"
#include "btc/base58.h"
#include "btc/bip32.h"
#include "btc/hash.h"
#include "fixture.h"

namespace tarnovell::btc {
namespace {

using testing::hex;

TEST(Bip39, WordList) {
  auto words = bip39_english_words();
  ASSERT_EQ(words.size(), 2048u);
  EXPECT_EQ(words.front(), "abandon");
  EXPECT_EQ(words.back(), "zoo");
  EXPECT_TRUE(std::is_sorted(words.begin(), words.end()));
  EXPECT_EQ(bip39_word_index("zoo"), 2047);
  EXPECT_EQ(bip39_word_index("abandon"), 0);
  EXPECT_FALSE(bip39_word_index("aban"));
  EXPECT_FALSE(bip39_word_index("Zoo"));
}

TEST(Bip39, TrezorVectors) {
  auto fx = testing::read_json_fixture("bip39_vectors.json");
  std::string passphrase = fx["passphrase"];
  for (const auto& v : fx["english"]) {
    std::string entropy = v[0], phrase = v[1], seed = v[2], xprv = v[3];
    SCOPED_TRACE(phrase);
    Mnemonic from_entropy = mnemonic_from_entropy(hex(entropy)).value();
    EXPECT_EQ(from_entropy.sentence().view(), phrase);
    auto parsed = parse_mnemonic(phrase);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(to_hex(parsed->entropy().span()), entropy);
    SecureBytes s = mnemonic_to_seed(*parsed, passphrase).value();
    EXPECT_EQ(to_hex(s.span()), seed);
    EXPECT_EQ(encode_xprv(master_key_from_seed(s.span(), NetworkKind::Main).value()).view(), xprv);
  }
}

TEST(Bip39, TypedPhraseIsNormalised) {
  const std::string canonical =
      "legal winner thank year wave sausage worth useful legal winner thank yellow";
  // Capitals, tabs, line breaks, no-break and ideographic spaces around and between words.
  for (const std::string& typed :
       {std::string("  LEGAL Winner\tthank\nyear\r\nwave sausage worth useful legal winner thank "
                    "yellow \n"),
        std::string("legal\u00a0winner\u3000thank year wave sausage worth useful legal winner "
                    "thank yellow"),
        std::string("legal  winner   thank year wave sausage worth useful legal winner thank "
                    "YELLOW")}) {
    auto m = parse_mnemonic(typed);
    ASSERT_TRUE(m) << typed;
    EXPECT_EQ(m->sentence().view(), canonical);
  }
}

TEST(Bip39, RefusalsInCheckOrder) {
  struct Case {
    const char* phrase;
    MnemonicError error;
  };
  const Case cases[] = {
      {"", MnemonicError::WordCount},
      {"abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
       "abandon about",
       MnemonicError::WordCount},
      // 13 words with an unknown one: the count is checked first.
      {"abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
       "xyzzy about",
       MnemonicError::WordCount},
      // 18 words with an unknown one: the word check comes before the checksum.
      {"abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
       "abandon abandon abandon abandon abandon abandn agent",
       MnemonicError::UnknownWord},
      // Abbreviations are not expanded.
      {"aban abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon about",
       MnemonicError::UnknownWord},
      // Two swapped words keep every word known but break the checksum.
      {"legal winner thank year wave sausage worth useful legal winner yellow thank",
       MnemonicError::Checksum},
      {"abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
       "abandon",
       MnemonicError::Checksum},
      // A dotted capital I lower-cases to i + combining dot, which is no list word.
      {"\u0130tem abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
       "about",
       MnemonicError::UnknownWord},
      {"abandon \xff abandon abandon abandon abandon abandon abandon abandon abandon abandon about",
       MnemonicError::Invalid},
  };
  for (const Case& c : cases) {
    auto m = parse_mnemonic(c.phrase);
    ASSERT_FALSE(m) << c.phrase;
    EXPECT_EQ(m.error(), c.error) << c.phrase;
  }
  // A valid 18-word phrase parses; what to do with 15/18/21 words is the caller's choice.
  auto m18 = parse_mnemonic(
      "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
      "abandon abandon abandon abandon abandon abandon agent");
  ASSERT_TRUE(m18);
  EXPECT_EQ(m18->word_count(), 18u);
  EXPECT_FALSE(mnemonic_from_entropy(Bytes(15, 0)));
  EXPECT_FALSE(mnemonic_from_entropy(Bytes(33, 0)));
}

TEST(Bip39, PassphraseInNfkdAndUsedAsGiven) {
  Mnemonic m = mnemonic_from_entropy(Bytes(16, 0)).value();
  auto seed = [&](std::string_view p) { return to_hex(mnemonic_to_seed(m, p).value().span()); };
  // Precomposed a-umlaut and a + combining diaeresis are the same passphrase.
  EXPECT_EQ(seed("K\u00e4se"), seed("Ka\u0308se"));
  // Compatibility forms fold too: the "fi" ligature and a full-width letter.
  EXPECT_EQ(seed("\ufb01sh"), seed("fish"));
  EXPECT_EQ(seed("\uff21"), seed("A"));
  // Neither trimmed nor lower-cased.
  EXPECT_NE(seed("secret"), seed("secret "));
  EXPECT_NE(seed("secret"), seed("Secret"));
  EXPECT_NE(seed(""), seed(" "));
  EXPECT_FALSE(mnemonic_to_seed(m, "\xc3"));
  EXPECT_EQ(nfkd("\u00e9").value().view(), "e\u0301");
  // A character that expands a lot under NFKD (U+FDFA, 18 characters).
  EXPECT_EQ(nfkd(std::string(50, ' ') + "\ufdfa").value().size(), 50u + 33u);
}

// BIP-84's test phrase: its account key (published as a zpub) and first addresses.
TEST(Bip39, Bip84Vectors) {
  auto m = parse_mnemonic(
      "abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon abandon "
      "about");
  ASSERT_TRUE(m);
  SecureBytes seed = mnemonic_to_seed(*m, "").value();
  ExtendedPrivateKey master = master_key_from_seed(seed.span(), NetworkKind::Main).value();
  ExtendedPrivateKey account = derive_path(master, parse_path("m/84'/0'/0'").value()).value();
  Bytes payload = base58check_decode(encode_xpub(neuter(account))).value();
  const std::uint8_t zpub_version[] = {0x04, 0xb2, 0x47, 0x46};
  std::copy(std::begin(zpub_version), std::end(zpub_version), payload.begin());
  EXPECT_EQ(
      base58check_encode(payload),
      "zpub6rFR7y4Q2AijBEqTUquhVz398htDFrtymD9xYYfG1m4wAcvPhXNfE3EfH1r1ADqtfSdVCToUG868RvUUkgD"
      "Kf31mGDtKsAYz2oz2AGutZYs");
  struct Case {
    const char* path;
    const char* address;
  };
  for (const Case& c : {Case{"0/0", "bc1qcr8te4kr609gcawutmrza0j4xv80jy8z306fyu"},
                        Case{"0/1", "bc1qnjg0jd8228aq7egyzacy8cys3knf9xvrerkf9g"},
                        Case{"1/0", "bc1q8c6fshw2dlwun7ekn9qwf37cu2rn755upcp6el"}}) {
    ExtendedPublicKey k = derive_path(neuter(account), parse_path(c.path).value()).value();
    EXPECT_EQ(
        address_from_script(p2wpkh_script(hash160(k.key.compressed())).bytes, Network::Bitcoin)
            .value(),
        c.address);
  }
}

}  // namespace
}  // namespace tarnovell::btc
