// Differential tests: random phrases, passphrases, paths, networks, transactions and messages go
// through our library and through independent npm implementations (tests/oracle), and every
// result must agree.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>

#include <nlohmann/json.hpp>

#include "btc/address.h"
#include "btc/base64.h"
#include "btc/bip32.h"
#include "btc/bip39.h"
#include "btc/hash.h"
#include "btc/message.h"
#include "btc/sighash.h"
#include "btc/transaction.h"
#include "fixture.h"

namespace tarnovell::btc {
namespace {

using nlohmann::json;

class Rng {
 public:
  explicit Rng(std::uint64_t seed) : g_(seed) {}
  std::uint64_t next() { return g_(); }
  std::size_t below(std::size_t n) { return static_cast<std::size_t>(g_() % n); }
  bool coin() { return g_() & 1; }
  Bytes bytes(std::size_t n) {
    Bytes b(n);
    for (auto& x : b) x = static_cast<std::uint8_t>(g_());
    return b;
  }

 private:
  std::mt19937_64 g_;
};

std::uint64_t oracle_seed() {
  if (const char* s = std::getenv("TARNOVELL_ORACLE_SEED")) return std::strtoull(s, nullptr, 10);
  return 20261215;
}

// Runs the node oracle on a request and returns its answer.
json ask_oracle(const json& request, const std::string& name) {
  std::string dir = TARNOVELL_TEST_BIN_DIR;
  std::string req_path = dir + "/oracle-" + name + ".json";
  std::ofstream(req_path) << request.dump();
  std::string cmd =
      "node " + std::string(TARNOVELL_SOURCE_DIR) + "/tests/oracle/btc_oracle.mjs " + req_path;
  FILE* p = popen(cmd.c_str(), "r");
  EXPECT_NE(p, nullptr);
  std::string out;
  char buf[4096];
  while (p && std::fgets(buf, sizeof buf, p)) out += buf;
  int rc = p ? pclose(p) : -1;
  EXPECT_EQ(rc, 0) << "oracle failed (did scripts/setup run npm ci in tests/oracle?)";
  return json::parse(out.empty() ? "{}" : out);
}

std::string random_passphrase(Rng& r) {
  // Pieces that need NFKD (precomposed and decomposed umlauts, ligatures, full-width letters,
  // the ohm sign, Hangul) mixed with plain text, blanks and an emoji.
  static const char* kPieces[] = {"",       "a",      "Z",       " ",      "\u00e4", "a\u0308",
                                  "\u00df", "\ufb01", "\uff21",  "\u2126", "\ud55c", "\U0001f600",
                                  "TREZOR", "\u00e9", "e\u0301", "\u212b", "\u3000", "7"};
  std::string s;
  std::size_t n = r.below(6);
  for (std::size_t i = 0; i < n; ++i) s += kPieces[r.below(std::size(kPieces))];
  return s;
}

std::string random_path(Rng& r, DerivationPath& out) {
  std::size_t depth = 1 + r.below(5);
  std::string text = "m";
  for (std::size_t i = 0; i < depth; ++i) {
    std::uint32_t idx = r.coin() ? static_cast<std::uint32_t>(r.below(100))
                                 : static_cast<std::uint32_t>(r.next() & 0x7fffffff);
    bool hard = r.coin();
    out.push_back(idx | (hard ? kHardened : 0));
    text += "/" + std::to_string(idx) + (hard ? "'" : "");
  }
  return text;
}

TEST(Oracle, PhrasesSeedsKeysAndAddresses) {
  Rng r(oracle_seed());
  struct Ours {
    std::string mnemonic, seed, xprv, xpub, p2pkh, p2sh, p2wpkh, p2tr;
    std::uint32_t master_fp, parent_fp;
  };
  json req;
  std::vector<Ours> ours;
  for (int i = 0; i < 40; ++i) {
    static const std::size_t kSizes[] = {16, 20, 24, 28, 32};
    Bytes entropy = r.bytes(kSizes[r.below(5)]);
    std::string pass = random_passphrase(r);
    Network net = kAllNetworks[r.below(kAllNetworks.size())];
    DerivationPath path;
    std::string path_text = random_path(r, path);
    req["keys"].push_back({{"entropy", to_hex(entropy)},
                           {"passphrase", pass},
                           {"network", network_name(net)},
                           {"path", path_text}});

    Mnemonic m = mnemonic_from_entropy(entropy).value();
    SecureBytes seed = mnemonic_to_seed(m, pass).value();
    ExtendedPrivateKey master = master_key_from_seed(seed.span(), network_kind(net)).value();
    ExtendedPrivateKey k = derive_path(master, parse_path(path_text).value()).value();
    PublicKey pub = public_key(k.key);
    Hash160 h = hash160(pub.compressed());
    Script wpkh = p2wpkh_script(h);
    TweakedKey tr = taproot_tweak(XOnlyPublicKey::from(pub), std::nullopt).value();
    ours.push_back({std::string(m.sentence().view()), to_hex(seed.span()),
                    std::string(encode_xprv(k).view()), encode_xpub(neuter(k)),
                    address_from_script(p2pkh_script(h).bytes, net).value(),
                    address_from_script(p2sh_script(hash160(wpkh.bytes)).bytes, net).value(),
                    address_from_script(wpkh.bytes, net).value(),
                    address_from_script(p2tr_script(tr.key.bytes()).bytes, net).value(),
                    master.fingerprint(), k.parent_fingerprint});
  }
  json ans = ask_oracle(req, "keys");
  ASSERT_EQ(ans["keys"].size(), ours.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    const json& o = ans["keys"][i];
    const Ours& w = ours[i];
    SCOPED_TRACE(req["keys"][i].dump());
    EXPECT_EQ(w.mnemonic, o["mnemonic"]);
    EXPECT_EQ(w.seed, o["seed"]);
    EXPECT_EQ(w.xprv, o["xprv"]);
    EXPECT_EQ(w.xpub, o["xpub"]);
    EXPECT_EQ(w.master_fp, o["master_fingerprint"].get<std::uint32_t>());
    EXPECT_EQ(w.parent_fp, o["parent_fingerprint"].get<std::uint32_t>());
    EXPECT_EQ(w.p2pkh, o["p2pkh"]);
    EXPECT_EQ(w.p2sh, o["p2sh_p2wpkh"]);
    EXPECT_EQ(w.p2wpkh, o["p2wpkh"]);
    EXPECT_EQ(w.p2tr, o["p2tr"]);
    // Every address parses back to its script on its network.
    for (const char* kind : {"p2pkh", "p2sh_p2wpkh", "p2wpkh", "p2tr"}) {
      auto a = parse_address(o[kind].get<std::string>());
      ASSERT_TRUE(a) << o[kind];
      Network net = parse_network(req["keys"][i]["network"].get<std::string>()).value();
      EXPECT_TRUE(is_valid_for(*a, net));
      EXPECT_EQ(address_from_script(a->script_pubkey.bytes, net).value(), o[kind]);
    }
  }
}

// A valid script of minimal pushes and assorted opcodes, OP_CODESEPARATOR included.
Script random_script(Rng& r) {
  ScriptBuilder b;
  std::size_t n = r.below(6);
  for (std::size_t i = 0; i < n; ++i) {
    switch (r.below(4)) {
      case 0:
        b.push(r.bytes(r.below(80)));
        break;
      case 1:
        b.op(OP_CODESEPARATOR);
        break;
      case 2:
        b.push_int(static_cast<std::int64_t>(r.below(1000)) - 10);
        break;
      default: {
        static const std::uint8_t kOps[] = {OP_DUP,      OP_HASH160,       OP_EQUALVERIFY,
                                            OP_CHECKSIG, OP_CHECKMULTISIG, OP_IF,
                                            OP_ENDIF,    OP_DROP};
        b.op(kOps[r.below(std::size(kOps))]);
      }
    }
  }
  return b.build();
}

Script random_output_script(Rng& r) {
  switch (r.below(6)) {
    case 0:
      return p2pkh_script(testing::hex_array<20>(to_hex(r.bytes(20))));
    case 1:
      return p2sh_script(testing::hex_array<20>(to_hex(r.bytes(20))));
    case 2:
      return p2wpkh_script(testing::hex_array<20>(to_hex(r.bytes(20))));
    case 3:
      return p2wsh_script(testing::hex_array<32>(to_hex(r.bytes(32))));
    case 4:
      return p2tr_script(testing::hex_array<32>(to_hex(r.bytes(32))));
    default:
      return random_script(r);
  }
}

TEST(Oracle, TransactionsTxidsAndSighashes) {
  Rng r(oracle_seed() + 1);
  json req;
  std::vector<Transaction> txs;
  std::vector<std::vector<Hash256>> our_hashes;
  for (int t = 0; t < 60; ++t) {
    Transaction tx;
    tx.version = r.coin() ? 2 : static_cast<std::uint32_t>(r.next());
    tx.lock_time = r.coin() ? 0 : static_cast<std::uint32_t>(r.next());
    bool witness = r.coin();
    std::size_t nin = 1 + r.below(4), nout = 1 + r.below(4);
    for (std::size_t i = 0; i < nin; ++i) {
      TxIn in;
      auto id = r.bytes(32);
      std::copy(id.begin(), id.end(), in.prevout.txid.bytes.begin());
      in.prevout.vout = static_cast<std::uint32_t>(r.below(5));
      if (r.coin()) in.script_sig = random_script(r);
      in.sequence = r.coin() ? 0xffffffff : static_cast<std::uint32_t>(r.next());
      if (witness) {
        std::size_t items = r.below(4);
        for (std::size_t k = 0; k < items; ++k) in.witness.push_back(r.bytes(r.below(100)));
      }
      tx.inputs.push_back(in);
    }
    if (witness && !has_witness(tx)) tx.inputs[0].witness.push_back(r.bytes(1 + r.below(30)));
    for (std::size_t i = 0; i < nout; ++i)
      tx.outputs.push_back(TxOut{r.next() % (kMaxMoney + 1), random_output_script(r)});

    std::vector<TxOut> spent;
    for (std::size_t i = 0; i < nin; ++i)
      spent.push_back(TxOut{r.next() % (kMaxMoney + 1), random_output_script(r)});
    json prevouts = json::array();
    for (const TxOut& o : spent)
      prevouts.push_back({to_hex(o.script_pubkey.bytes), std::to_string(o.value)});

    json sighashes = json::array();
    std::vector<Hash256> mine;
    // Made once for the transaction and shared by its segwit v0 digests of every hash type.
    const SegwitV0Hashes v0_hashes = segwit_v0_hashes(tx);
    for (int s = 0; s < 4; ++s) {
      std::size_t input = r.below(nin);
      static const std::uint32_t kTypes[] = {1, 2, 3, 0x81, 0x82, 0x83};
      std::uint32_t ht = kTypes[r.below(6)];
      Script code = random_script(r);
      std::uint64_t amount = r.next() % (kMaxMoney + 1);
      switch (s % 3) {
        case 0:
          sighashes.push_back({{"kind", "legacy"},
                               {"input", input},
                               {"script", to_hex(code.bytes)},
                               {"hash_type", ht}});
          mine.push_back(legacy_sighash(tx, input, code.bytes, ht).value());
          break;
        case 1:
          sighashes.push_back({{"kind", "v0"},
                               {"input", input},
                               {"script", to_hex(code.bytes)},
                               {"amount", std::to_string(amount)},
                               {"hash_type", ht}});
          mine.push_back(segwit_v0_sighash(tx, v0_hashes, input, code.bytes, amount, ht).value());
          break;
        default: {
          static const std::uint32_t kTapTypes[] = {0, 1, 2, 3, 0x81, 0x82, 0x83};
          ht = kTapTypes[r.below(7)];
          if ((ht & 3) == SIGHASH_SINGLE && input >= nout) ht = SIGHASH_ALL;
          // A taproot signature spends a taproot output (the oracle relies on its size).
          spent[input].script_pubkey = p2tr_script(testing::hex_array<32>(to_hex(r.bytes(32))));
          prevouts = json::array();
          for (const TxOut& o : spent)
            prevouts.push_back({to_hex(o.script_pubkey.bytes), std::to_string(o.value)});
          json c = {{"kind", "v1"}, {"input", input}, {"prevouts", prevouts}, {"hash_type", ht}};
          std::optional<TapscriptSpend> leaf;
          if (r.coin()) {
            Hash256 lh = tap_leaf_hash(code.bytes);
            c["leaf"] = to_hex(lh);
            leaf = TapscriptSpend{lh};
          }
          sighashes.push_back(c);
          mine.push_back(taproot_sighash(tx, input, spent, ht, leaf).value());
        }
      }
    }
    req["txs"].push_back({{"hex", to_hex(serialize(tx))}, {"sighashes", sighashes}});
    txs.push_back(tx);
    our_hashes.push_back(mine);
  }
  json ans = ask_oracle(req, "txs");
  ASSERT_EQ(ans["txs"].size(), txs.size());
  for (std::size_t i = 0; i < txs.size(); ++i) {
    const json& o = ans["txs"][i];
    const Transaction& tx = txs[i];
    SCOPED_TRACE(req["txs"][i].dump());
    EXPECT_EQ(o["hex"], to_hex(serialize(tx)));
    EXPECT_EQ(o["txid"], txid(tx).to_hex());
    EXPECT_EQ(o["wtxid"], wtxid(tx).to_hex());
    EXPECT_EQ(o["weight"].get<std::size_t>(), weight(tx));
    EXPECT_EQ(o["vsize"].get<std::size_t>(), vsize(tx));
    Transaction back = parse_transaction_hex(o["hex"].get<std::string>()).value();
    EXPECT_EQ(back, tx);
    for (std::size_t s = 0; s < our_hashes[i].size(); ++s) {
      std::string theirs = o["sighashes"][s];
      // SIGHASH_SINGLE without its output signs the number 1 as consensus stores it: the byte
      // 01 first. bitcoinjs-lib writes that constant in display order (01 last).
      if (theirs == std::string(63, '0') + "1") theirs = "01" + std::string(62, '0');
      EXPECT_EQ(theirs, to_hex(our_hashes[i][s])) << req["txs"][i]["sighashes"][s];
    }
  }
}

TEST(Oracle, MessageSignaturesAndEcdsa) {
  Rng r(oracle_seed() + 2);
  static const char* kPieces[] = {"a", " ", "\n", "Grüße", "\u20ac", "\U0001f680", "0", "message"};
  json req;
  std::vector<std::pair<std::string, std::string>> inputs;
  for (int i = 0; i < 40; ++i) {
    PrivateKey k = PrivateKey::generate();
    std::string msg;
    std::size_t n = 1 + r.below(i == 0 ? 400 : 8);  // the first one passes 253 bytes
    for (std::size_t j = 0; j < n; ++j) msg += kPieces[r.below(std::size(kPieces))];
    req["messages"].push_back({{"key", to_hex(k.bytes())}, {"message", msg}});
    inputs.emplace_back(to_hex(k.bytes()), msg);
  }
  json ans = ask_oracle(req, "messages");
  ASSERT_EQ(ans["messages"].size(), inputs.size());
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    const json& o = ans["messages"][i];
    PrivateKey k = PrivateKey::from_bytes(testing::hex(inputs[i].first)).value();
    const std::string& msg = inputs[i].second;
    Hash256 h = message_hash(msg);
    EXPECT_EQ(o["hash"], to_hex(h));
    MessageSignature sig = sign_message(k, msg);
    EXPECT_EQ(o["signature"], base64_encode(sig));
    EXPECT_EQ(o["der"], to_hex(ecdsa_sign(k, h)));
    Bytes theirs = base64_decode(o["signature"].get<std::string>()).value();
    EXPECT_TRUE(
        verify_message(p2wpkh_script(hash160(public_key(k).compressed())).bytes, msg, theirs)
            .value());
  }
}

}  // namespace
}  // namespace tarnovell::btc
