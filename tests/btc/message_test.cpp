#include "btc/message.h"

#include <gtest/gtest.h>

#include "btc/address.h"
#include "btc/base58.h"
#include "btc/base64.h"
#include "btc/hash.h"
#include "btc/wif.h"
#include "fixture.h"

namespace tarnovell::btc {
namespace {

using testing::hex;

PrivateKey test_key() {
  return PrivateKey::from_bytes(
             hex("619c335025c7f4012e556c2a58b2506e30b8511b53ade95ea316fd8c3286feb9"))
      .value();
}

Script wpkh_of(const PublicKey& k) {
  return p2wpkh_script(hash160(k.compressed()));
}

// The example of the bitcoinjs-message documentation: a compressed-key P2PKH signature.
TEST(Message, PublishedLegacySignatureVerifies) {
  WifKey wif = decode_wif("L4rK1yDtCWekvXuE6oXD9jCYfFNV2cWRpVuPLBcCU2z8TrisoyY1").value();
  EXPECT_TRUE(wif.compressed);
  EXPECT_EQ(wif.kind, NetworkKind::Main);
  EXPECT_EQ(encode_wif(wif.key, NetworkKind::Main).view(),
            "L4rK1yDtCWekvXuE6oXD9jCYfFNV2cWRpVuPLBcCU2z8TrisoyY1");
  const PrivateKey& k = wif.key;
  auto addr = parse_address("1F3sAm6ZtwLAUnj7d38pGFxtP3RVEvtsbV").value();
  EXPECT_EQ(addr.script_pubkey, p2pkh_script(hash160(public_key(k).compressed())));
  std::string msg = "This is an example of a signed message.";
  Bytes sig = base64_decode(
                  "H9L5yLFjti0QTHhPyFrZCT1V/"
                  "MMnBtXKmoiKDZ78NDBjERki6ZTQZdSMCtkgoNmp17By9ItJr8o7ChX0XxY91nk=")
                  .value();
  EXPECT_TRUE(verify_message(addr.script_pubkey.bytes, msg, sig).value());
  // RFC 6979 makes our signature byte-identical.
  MessageSignature ours = sign_message(k, msg, MessageHeader::P2pkhCompressed);
  EXPECT_EQ(Bytes(ours.begin(), ours.end()), sig);
  EXPECT_FALSE(verify_message(addr.script_pubkey.bytes, msg + " ", sig).value());
}

TEST(Message, HeaderRangesAndAddressKinds) {
  PrivateKey k = test_key();
  PublicKey p = public_key(k);
  Script wpkh = wpkh_of(p);
  Script sh_wpkh = p2sh_script(hash160(wpkh.bytes));
  Script pkh_c = p2pkh_script(hash160(p.compressed()));
  Script pkh_u = p2pkh_script(hash160(p.uncompressed()));
  std::string msg = "Tarnovell";

  struct Case {
    MessageHeader header;
    const Script* script;
    bool expected;
  };
  const Case cases[] = {
      {MessageHeader::P2wpkh, &wpkh, true},
      {MessageHeader::P2wpkh, &sh_wpkh, true},
      {MessageHeader::P2shP2wpkh, &sh_wpkh, true},
      // A compressed legacy header also proves the segwit addresses of the same key.
      {MessageHeader::P2pkhCompressed, &wpkh, true},
      {MessageHeader::P2pkhCompressed, &pkh_c, true},
      {MessageHeader::P2pkhCompressed, &pkh_u, false},
      // An uncompressed header means the uncompressed key: only its P2PKH matches.
      {MessageHeader::P2pkhUncompressed, &wpkh, false},
      {MessageHeader::P2pkhUncompressed, &pkh_u, true},
      {MessageHeader::P2pkhUncompressed, &pkh_c, false},
  };
  for (const Case& c : cases) {
    MessageSignature sig = sign_message(k, msg, c.header);
    EXPECT_GE(sig[0], static_cast<int>(c.header));
    EXPECT_LT(sig[0], static_cast<int>(c.header) + 4);
    EXPECT_EQ(verify_message(c.script->bytes, msg, sig).value(), c.expected)
        << static_cast<int>(c.header) << " " << to_hex(c.script->bytes);
  }
  // Another key's address is false.
  PublicKey other = public_key(PrivateKey::generate());
  MessageSignature sig = sign_message(k, msg);
  EXPECT_FALSE(verify_message(wpkh_of(other).bytes, msg, sig).value());
  // The message is hashed exactly as given.
  EXPECT_FALSE(verify_message(wpkh.bytes, msg + " ", sig).value());
}

TEST(Message, MalformedSignatures) {
  PrivateKey k = test_key();
  Script wpkh = wpkh_of(public_key(k));
  MessageSignature good = sign_message(k, "m");
  Bytes sig(good.begin(), good.end());
  Bytes short_sig(sig.begin(), sig.end() - 1);
  EXPECT_FALSE(verify_message(wpkh.bytes, "m", short_sig));
  for (int header : {0, 26, 43, 255}) {
    Bytes s = sig;
    s[0] = static_cast<std::uint8_t>(header);
    EXPECT_FALSE(verify_message(wpkh.bytes, "m", s)) << header;
  }
  // r = n is out of range: malformed, not merely false.
  Bytes r_n = sig;
  Bytes n = hex("fffffffffffffffffffffffffffffffebaaedce6af48a03bbfd25e8cd0364141");
  std::copy(n.begin(), n.end(), r_n.begin() + 1);
  EXPECT_FALSE(verify_message(wpkh.bytes, "m", r_n));
  // r = 0 or s = 0 is no signature at all: malformed too, not merely false.
  Bytes r0 = sig;
  std::fill(r0.begin() + 1, r0.begin() + 33, 0);
  EXPECT_FALSE(verify_message(wpkh.bytes, "m", r0));
  Bytes s0 = sig;
  std::fill(s0.begin() + 33, s0.end(), 0);
  EXPECT_FALSE(verify_message(wpkh.bytes, "m", s0));
}

TEST(Message, SignatureTextAsPasted) {
  const std::string b64 =
      "H9L5yLFjti0QTHhPyFrZCT1V/MMnBtXKmoiKDZ78NDBjERki6ZTQZdSMCtkgoNmp17By9ItJr8o7ChX0XxY91nk=";
  MessageSignature plain = decode_message_signature(b64).value();
  // Line breaks and blanks inside, Unicode blanks around: the same signature.
  std::string pasted = "\u00a0 " + b64.substr(0, 30) + "\r\n" + b64.substr(30, 20) + " \t" +
                       b64.substr(50) + "\n\u3000";
  EXPECT_EQ(decode_message_signature(pasted).value(), plain);
  // Without its padding, with a vertical tab, or of the wrong length: refused.
  EXPECT_FALSE(decode_message_signature(b64.substr(0, b64.size() - 1)));
  EXPECT_FALSE(decode_message_signature(b64.substr(0, 40) + "\v" + b64.substr(40)));
  EXPECT_FALSE(decode_message_signature("Zm9vYg=="));
}

TEST(Wif, FormsAndRefusals) {
  PrivateKey one = PrivateKey::from_bytes(
                       hex("0000000000000000000000000000000000000000000000000000000000000001"))
                       .value();
  // The widely published WIF forms of private key 1.
  EXPECT_EQ(encode_wif(one, NetworkKind::Main, false).view(),
            "5HpHagT65TZzG1PH3CSu63k8DbpvD8s5ip4nEB3kEsreAnchuDf");
  EXPECT_EQ(encode_wif(one, NetworkKind::Main, true).view(),
            "KwDiBf89QgGbjEhKnhXJuH7LrciVrZi3qYjgd9M7rFU73sVHnoWn");
  WifKey t = decode_wif(encode_wif(one, NetworkKind::Test).view()).value();
  EXPECT_EQ(t.kind, NetworkKind::Test);
  EXPECT_EQ(to_hex(t.key.bytes()), to_hex(one.bytes()));
  for (const char* bad : {"1BgGZ9tcN4rm9KBzDn7KprQz87SZ26SAMH",
                          "KwDiBf89QgGbjEhKnhXJuH7LrciVrZi3qYjgd9M7rFU73sVHnoWo", ""})
    EXPECT_FALSE(decode_wif(bad)) << bad;
  Bytes bad_flag =
      hex("80"
          "0000000000000000000000000000000000000000000000000000000000000001"
          "02");
  EXPECT_FALSE(decode_wif(base58check_encode(bad_flag)));
  Bytes zero =
      hex("80"
          "0000000000000000000000000000000000000000000000000000000000000000");
  EXPECT_FALSE(decode_wif(base58check_encode(zero)));
}

TEST(Base64, StrictDecoding) {
  struct Case {
    const char* text;
    const char* hex;
  };
  for (const Case& c :
       {Case{"", ""}, Case{"Zg==", "66"}, Case{"Zm8=", "666f"}, Case{"Zm9v", "666f6f"},
        Case{"Zm9vYg==", "666f6f62"}, Case{"+/+/", "fbffbf"}}) {
    EXPECT_EQ(to_hex(base64_decode(c.text).value()), c.hex) << c.text;
    EXPECT_EQ(base64_encode(hex(c.hex)), c.text);
  }
  for (const char* bad :
       {"Zg", "Zg=", "Zh==", "Zm9=", "Zg==Zg==", "Z===", "====", "Zm9v\n", "Zm 9v", "Zm-_", "=Zm9"})
    EXPECT_FALSE(base64_decode(bad)) << bad;
}

}  // namespace
}  // namespace tarnovell::btc
