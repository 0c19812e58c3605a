// The whole PSBT flow for the account forms (update, sign, combine, finalise, extract), with
// every finished transaction executed by bcoin's script interpreter (standard flags, CSV).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>

#include "btc/bip32.h"
#include "btc/descriptor.h"
#include "btc/psbt.h"
#include "btc/psbt_combine.h"
#include "btc/psbt_finalize.h"
#include "btc/psbt_input_script.h"
#include "btc/psbt_sign.h"
#include "btc/psbt_update.h"
#include "fixture.h"

namespace tarnovell::btc {
namespace {

// Fills all 32 bytes with i + 1, so secret(0) is 0x01 repeated. The offset matters because an
// all-zero string is not a valid secp256k1 private key, and the result of from_bytes is
// dereferenced without a check.
PrivateKey secret(int i) {
  Bytes b(32, static_cast<std::uint8_t>(i + 1));
  return *PrivateKey::from_bytes(b);
}
// Uses the same serialize(true) form that the tests use to look up entries in partial_sigs and
// bip32_derivation, so descriptor text and map keys agree.
std::string pub_hex(int i) {
  return to_hex(public_key(secret(i)).serialize(true));
}

// Replaces K0..K15 in a template with the test keys.
std::string with_keys(std::string t) {
  // Counts down because K1 is a prefix of K10 to K15: going upwards, "K12" would become the hex of
  // key 1 followed by a stray "2". The inner loop ends because the inserted hex never contains a
  // "K".
  for (int i = 15; i >= 0; --i) {
    const std::string name = "K" + std::to_string(i);
    for (auto p = t.find(name); p != std::string::npos; p = t.find(name)) {
      t.replace(p, name.size(), pub_hex(i));
    }
  }
  return t;
}

// Signs with exactly the given test keys.
SigningKeyLookup keys_of(std::vector<int> which) {
  // Matches on the key's own fingerprint and ignores the path, which suits descriptors of plain
  // keys without an origin. The list is captured by value because the returned lookup outlives
  // this call.
  return [which](std::uint32_t fp, const std::vector<std::uint32_t>&) -> std::optional<PrivateKey> {
    for (int i : which) {
      if (key_fingerprint(public_key(secret(i))) == fp) return secret(i);
    }
    return std::nullopt;
  };
}

// What a test needs after building the PSBT: finalize_input takes the descriptor again, and the
// interpreter needs the script and value of the spent output.
struct Spend {
  Psbt psbt;
  Descriptor descriptor;
  TxOut prevout;
};

// A coin of the descriptor at index 0 worth 100000 sat, spent to one output paying `send`.
Spend spend_of(const std::string& text, std::uint32_t sequence, std::uint64_t send = 99000) {
  auto d = parse_descriptor(with_keys(text));
  EXPECT_TRUE(d.has_value()) << text;
  auto scripts = derive_scripts(*d, 0);
  EXPECT_TRUE(scripts.has_value());
  Transaction funding;
  funding.inputs.push_back(TxIn{});
  funding.inputs[0].prevout.vout = 7;
  funding.outputs.push_back(TxOut{100000, scripts->script_pubkey});
  Transaction tx;
  // Relative timelocks (BIP 68 and CHECKSEQUENCEVERIFY) need at least version 2; with version 1
  // every older() branch would fail whatever the sequence.
  tx.version = 2;
  // The txid is taken once the funding transaction is complete. Changing `funding` after this line
  // would break the link between the outpoint and non_witness_utxo.
  tx.inputs.push_back(TxIn{OutPoint{txid(funding), 0}, {}, sequence, {}});
  Hash160 dest{};
  dest.fill(0x42);
  tx.outputs.push_back(TxOut{send, p2wpkh_script(dest)});
  Spend s{psbt_from_transaction(tx), *d, funding.outputs[0]};
  // The coin is recorded before update_input runs, since that call refuses an index whose derived
  // script is not the coin's.
  s.psbt.inputs[0].non_witness_utxo = funding;
  s.psbt.inputs[0].witness_utxo = funding.outputs[0];
  auto up = update_input(s.psbt, 0, s.descriptor, 0);
  EXPECT_TRUE(up.has_value()) << (up ? "" : up.error().what);
  return s;
}

// One reply of the node script; `error` is empty when the script reports null.
struct Executed {
  bool ok;
  std::string error;
};

// Runs the transactions through bcoin; one result per transaction.
std::vector<Executed> run_in_bcoin(const std::vector<std::pair<Transaction, TxOut>>& txs) {
  nlohmann::json cases = nlohmann::json::array();
  for (const auto& [tx, prev] : txs) {
    // The spent value goes along with the script because segwit v0 signature hashes commit to the
    // amount. Exactly one prevout is written per case, so only transactions with a single input
    // fit here.
    cases.push_back(
        {{"tx", to_hex(serialize(tx))},
         {"prevouts", {{{"script", to_hex(prev.script_pubkey.bytes)}, {"value", prev.value}}}}});
  }
  // One file per test: ctest runs tests of this binary in parallel.
  const std::string file = std::string(TARNOVELL_TEST_BIN_DIR) + "/bcoin_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                           ".json";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before node is started to read it.
  std::ofstream(file) << cases.dump();
  const std::string cmd = "node " + std::string(TARNOVELL_SOURCE_DIR) +
                          "/tests/oracle-descriptors/verify_with_bcoin.mjs " + file;
  // The deleter calls pclose on every way out, which also waits for the child process to end.
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(cmd.c_str(), "r"), pclose);
  std::vector<Executed> out;
  if (!pipe) return out;
  char line[4096];
  // Each read is parsed as a complete JSON object, so a reply line has to fit in the buffer, at
  // most 4095 characters with its newline.
  while (fgets(line, sizeof line, pipe.get())) {
    auto j = nlohmann::json::parse(line);
    out.push_back({j["ok"].get<bool>(), j["error"].is_null() ? "" : j["error"].get<std::string>()});
  }
  return out;
}

// Chain tip at 100000 and coin confirmed at 80000. In the next block the coin is 100001 - 80000 =
// 20001 deep, beyond the longest lock used here (12960), so with this state only the input's
// sequence can hold a spend back.
const TimelockState kMature{100000, 100000 - 20000, {}, {}};

TEST(PsbtFlow, FinalisedAccountFormsPassBcoin) {
  // The sequence selects which branches are open: 0xfffffffd has bit 31 set, which disables
  // relative locks and so satisfies no older(), while a timelocked path needs at least its own
  // block count.
  struct Case {
    std::string name;
    std::string descriptor;
    std::vector<int> signers;
    std::uint32_t sequence;
  };
  // K0 may spend at any time; K1 alone may spend once the coin is 4320 blocks old.
  const std::string inheritance = "wsh(or_d(pk(K0),and_v(v:pkh(K1),older(4320))))";
  // Four paths: two of K0 to K2 at once, K3 after 4320 blocks, K4 or K5 after 8640, K6 after
  // 12960. Each vault case signs with the keys of one path only, so the finaliser has to find that
  // branch.
  const std::string vault =
      "wsh(or_d(multi(2,K0,K1,K2),or_i(and_v(v:pkh(K3),older(4320)),or_i(and_v(v:multi(1,K4,K5),"
      "older(8640)),and_v(v:pkh(K6),older(12960))))))";
  const std::vector<Case> cases = {
      {"wpkh", "wpkh(K0)", {0}, 0xfffffffd},
      {"sh(wpkh)", "sh(wpkh(K0))", {0}, 0xfffffffd},
      {"sortedmulti 2 of 3", "wsh(sortedmulti(2,K0,K1,K2))", {2, 0}, 0xfffffffd},
      {"sortedmulti 15 of 15",
       "wsh(sortedmulti(15,K0,K1,K2,K3,K4,K5,K6,K7,K8,K9,K10,K11,K12,K13,K14))",
       {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14},
       0xfffffffd},
      {"sh(wsh(sortedmulti))", "sh(wsh(sortedmulti(2,K0,K1,K2)))", {1, 2}, 0xfffffffd},
      {"inheritance owner", inheritance, {0}, 0xfffffffd},
      {"inheritance heir", inheritance, {1}, 4320},
      {"vault path 0", vault, {0, 2}, 0xfffffffd},
      {"vault path 1", vault, {3}, 4320},
      {"vault path 2", vault, {5}, 8640},
      {"vault path 3", vault, {6}, 12960},
  };
  std::vector<std::pair<Transaction, TxOut>> done;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Spend s = spend_of(c.descriptor, c.sequence);
    auto added = sign_psbt(s.psbt, keys_of(c.signers));
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(*added, c.signers.size());
    // Has to come before finalising, which empties partial_sigs and leaves nothing to verify.
    ASSERT_TRUE(verify_partial_signatures(s.psbt).has_value());
    // The result has two levels: no value means the input was refused with an error, while false
    // means the signatures or timelocks do not satisfy the descriptor yet. Both are checked for
    // that reason.
    auto final = finalize_input(s.psbt, 0, s.descriptor, 0, kMature, segwit_v0_hashes(s.psbt.tx));
    ASSERT_TRUE(final.has_value()) << final.error().what;
    ASSERT_TRUE(*final);
    EXPECT_TRUE(s.psbt.inputs[0].partial_sigs.empty());
    // The last argument caps the fee rate in sat per 1000 weight units; a fee of 1000 sat stays
    // far below 500000.
    auto tx = extract_transaction(s.psbt, {}, 500000);
    ASSERT_TRUE(tx.has_value()) << tx.error().what;
    done.push_back({*tx, s.prevout});
  }
  // A copy with one signature byte changed shows the interpreter really checks signatures.
  auto corrupted = done[2];
  // Case 2 is the 2 of 3 multisig. Its witness[0] is the empty element that CHECKMULTISIG
  // consumes, so witness[1] is the first signature. Byte 10 lies inside the R value, past the DER
  // header, so the encoding stays well formed and only the signature check can fail.
  corrupted.first.inputs[0].witness[1][10] ^= 1;
  done.push_back(corrupted);
  auto results = run_in_bcoin(done);
  // Stops before the loop indexes `results`, and catches an interpreter that answered too few
  // lines.
  ASSERT_EQ(results.size(), cases.size() + 1) << "bcoin did not answer";
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_TRUE(results[i].ok) << cases[i].name << ": " << results[i].error;
  }
  EXPECT_FALSE(results.back().ok);
}

// PSBTs built and signed by @bitcoinerlab/descriptors on bitcoinjs-lib (fixture made by
// tests/oracle-descriptors/make_psbt_fixture.mjs): they round-trip byte for byte, their
// signatures verify, and our finaliser produces exactly the oracle's final transaction.
TEST(PsbtFlow, ForeignSignedPsbtsFinaliseAsTheOracleDoes) {
  for (const auto& c : testing::read_json_fixture("psbt_oracle.json")) {
    SCOPED_TRACE(c["name"].get<std::string>());
    auto p = psbt_from_base64(c["signed"].get<std::string>());
    ASSERT_TRUE(p.has_value()) << p.error().what;
    EXPECT_EQ(psbt_to_base64(*p), c["signed"].get<std::string>());
    if (c["taproot"].get<bool>()) {
      // Taproot fields are kept, not interpreted: the input is refused for finalising.
      EXPECT_TRUE(p->inputs[0].tap_internal_key.has_value());
      if (c["name"] == "tr script path") {
        EXPECT_FALSE(p->inputs[0].tap_leaf_scripts.empty());
      }
      // The taproot descriptor must parse, so that the refusal below comes from finalize_input and
      // not from a bad descriptor.
      auto d = parse_descriptor(c["descriptor"].get<std::string>());
      ASSERT_TRUE(d.has_value());
      EXPECT_FALSE(finalize_input(*p, 0, *d, 0, kMature, segwit_v0_hashes(p->tx)).has_value());
      continue;
    }
    ASSERT_TRUE(verify_partial_signatures(*p).has_value());
    auto d = parse_descriptor(c["descriptor"].get<std::string>());
    ASSERT_TRUE(d.has_value());
    auto f = finalize_input(*p, 0, *d, 0, kMature, segwit_v0_hashes(p->tx));
    ASSERT_TRUE(f.has_value()) << f.error().what;
    ASSERT_TRUE(*f);
    auto tx = extract_transaction(*p, {}, 500000);
    ASSERT_TRUE(tx.has_value()) << tx.error().what;
    // The signatures are already in the PSBT, so no signing nonce can cause a difference: the
    // comparison tests how the witness and scriptSig are assembled, including element order.
    EXPECT_EQ(to_hex(serialize(*tx)), c["final_tx"].get<std::string>());
  }
}

// The account flow with extended keys: a 2-of-3 of three seeds at m/48'/0'/0'/2', a coin at
// receive index 5, origins filled in by the update and signing keys found from the master by
// (fingerprint, path).
TEST(PsbtFlow, ExtendedKeyMultisigSignsByOrigin) {
  std::vector<ExtendedPrivateKey> masters;
  std::vector<std::string> keys;
  // kHardened on its own is index 0 hardened, so this reads 48'/0'/0'/2'.
  const DerivationPath account = {48 | kHardened, kHardened, kHardened, 2 | kHardened};
  for (int i = 0; i < 3; ++i) {
    auto m =
        master_key_from_seed(Bytes(32, static_cast<std::uint8_t>(0x50 + i)), NetworkKind::Main);
    ASSERT_TRUE(m.has_value());
    auto acct = derive_path(*m, account);
    ASSERT_TRUE(acct.has_value());
    // Eight hex digits and the terminator. The zero padding in %08x matters, since a key origin
    // needs all eight digits even when the fingerprint starts with zeros.
    char fp[9];
    std::snprintf(fp, sizeof fp, "%08x", m->fingerprint());
    keys.push_back(std::string("[") + fp + "/48'/0'/0'/2']" + encode_xpub(neuter(*acct)) +
                   "/<0;1>/*");
    // Moved last, after the fingerprint and the account key have been taken from it.
    masters.push_back(std::move(*m));
  }
  // From here keys[i] need not belong to masters[i]. Nothing pairs them later, as signers are
  // found by fingerprint, and sortedmulti orders the derived keys itself.
  std::sort(keys.begin(), keys.end());
  auto multi =
      parse_descriptor("wsh(sortedmulti(2," + keys[0] + "," + keys[1] + "," + keys[2] + "))");
  ASSERT_TRUE(multi.has_value());
  auto receive = split_multipath(*multi);
  ASSERT_TRUE(receive.has_value());
  // Element 0 is the <0;1> branch with 0, the receive chain. The reference points into `receive`,
  // which must stay alive for the rest of the test.
  const Descriptor& d = (*receive)[0];
  auto scripts = derive_scripts(d, 5);
  ASSERT_TRUE(scripts.has_value());

  Transaction funding;
  funding.inputs.push_back(TxIn{});
  funding.outputs.push_back(TxOut{50000, scripts->script_pubkey});
  Transaction tx;
  tx.inputs.push_back(TxIn{OutPoint{txid(funding), 0}, {}, 0xfffffffd, {}});
  // Pays back to the same script so that update_output, called with the same index, has a matching
  // output to describe.
  tx.outputs.push_back(TxOut{49000, scripts->script_pubkey});
  Psbt p = psbt_from_transaction(tx);
  p.inputs[0].non_witness_utxo = funding;
  ASSERT_FALSE(update_input(p, 0, d, 4).has_value());  // index 4 derives another script
  ASSERT_TRUE(update_input(p, 0, d, 5).has_value());
  ASSERT_TRUE(update_output(p, 0, d, 5).has_value());
  ASSERT_EQ(p.inputs[0].bip32_derivation.size(), 3u);
  // Four account steps from the key origin, then branch 0 and index 5 from the descriptor: the
  // full path from the master, which is what the signers below derive along.
  for (const auto& [pub, origin] : p.inputs[0].bip32_derivation) {
    EXPECT_EQ(origin.path,
              (DerivationPath{48 | kHardened, kHardened, kHardened, 2 | kHardened, 0, 5}));
  }
  // Each signer holds one seed and derives along the recorded path.
  for (int who : {2, 0}) {
    const ExtendedPrivateKey& m = masters[who];
    SigningKeyLookup lookup = [&](std::uint32_t fp,
                                  const DerivationPath& path) -> std::optional<PrivateKey> {
      // A foreign fingerprint yields no key instead of an error, so each pass adds exactly one
      // signature and skips the other cosigners.
      if (fp != m.fingerprint()) return std::nullopt;
      auto k = derive_path(m, path);
      if (!k) return std::nullopt;
      // Hands out an independent key, because `k` is destroyed when the lambda returns.
      return k->key.clone();
    };
    auto added = sign_psbt(p, lookup);
    ASSERT_TRUE(added.has_value());
    EXPECT_EQ(*added, 1u);
  }
  EXPECT_EQ(psbt_signature_count(p).value_or(0), 2u);
  auto f = finalize_input(p, 0, d, 5, kMature, segwit_v0_hashes(p.tx));
  ASSERT_TRUE(f.has_value() && *f);
  auto final_tx = extract_transaction(p, {}, 500000);
  ASSERT_TRUE(final_tx.has_value());
  auto results = run_in_bcoin({{*final_tx, funding.outputs[0]}});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_TRUE(results[0].ok) << results[0].error;
}

TEST(PsbtFlow, ImmatureTimelockIsNotFinalisedAndBcoinRefusesIt) {
  const std::string inheritance = "wsh(or_d(pk(K0),and_v(v:pkh(K1),older(4320))))";
  // Sequence one block short.
  Spend early = spend_of(inheritance, 4319);
  // Signing does not look at the timelock; it is the finaliser that weighs sequence and coin age.
  ASSERT_TRUE(sign_psbt(early.psbt, keys_of({1})).has_value());
  auto f =
      finalize_input(early.psbt, 0, early.descriptor, 0, kMature, segwit_v0_hashes(early.psbt.tx));
  ASSERT_TRUE(f.has_value());
  // A false result leaves partial_sigs in place, and the forced witness further down takes the
  // heir's signature from there.
  EXPECT_FALSE(*f);
  // Right sequence, but the coin has only 4319 confirmations at the next block.
  Spend young = spend_of(inheritance, 4320);
  ASSERT_TRUE(sign_psbt(young.psbt, keys_of({1})).has_value());
  // Tip 104318 means the next block is 104319, and 104319 - 100000 = 4319, one short of the lock.
  auto g = finalize_input(young.psbt, 0, young.descriptor, 0, TimelockState{104318, 100000, {}, {}},
                          segwit_v0_hashes(young.psbt.tx));
  ASSERT_TRUE(g.has_value());
  EXPECT_FALSE(*g);
  // One block later the depth is 104320 - 100000 = 4320, which is just enough. The refused attempt
  // above did not spoil the PSBT, so the same one can be finalised now.
  auto h = finalize_input(young.psbt, 0, young.descriptor, 0, TimelockState{104319, 100000, {}, {}},
                          segwit_v0_hashes(young.psbt.tx));
  ASSERT_TRUE(h.has_value());
  EXPECT_TRUE(*h);

  // The heir's witness forced onto the early transaction: the interpreter refuses it.
  PsbtInput& in = early.psbt.inputs[0];
  const Bytes heir = public_key(secret(1)).serialize(true);
  // Witness from bottom to top: heir signature, heir key, an empty element, the script. The empty
  // element acts as K0's failed signature and sends or_d into its second branch, where the heir's
  // key and signature pass and only the 4320 block lock meets sequence 4319.
  in.final_script_witness =
      std::vector<Bytes>{in.partial_sigs.at(heir), heir, Bytes{}, in.witness_script->bytes};
  // Extraction takes the final witness as given, so the refusal has to come from the interpreter.
  auto tx = extract_transaction(early.psbt, {}, 500000);
  ASSERT_TRUE(tx.has_value());
  auto results = run_in_bcoin({{*tx, early.prevout}});
  ASSERT_EQ(results.size(), 1u);
  EXPECT_FALSE(results[0].ok);
}

TEST(PsbtFlow, ForgedPartialSignatureIsRefused) {
  Spend s = spend_of("wsh(sortedmulti(2,K0,K1,K2))", 0xfffffffd);
  ASSERT_TRUE(sign_psbt(s.psbt, keys_of({0, 1})).has_value());
  // K1's slot gets K0's signature: a valid DER signature by the wrong key.
  auto& sigs = s.psbt.inputs[0].partial_sigs;
  sigs[public_key(secret(1)).serialize(true)] = sigs.at(public_key(secret(0)).serialize(true));
  EXPECT_FALSE(verify_partial_signatures(s.psbt).has_value());
  // The finaliser checks signatures on its own, so a caller that skips verify_partial_signatures
  // is still refused.
  EXPECT_FALSE(
      finalize_input(s.psbt, 0, s.descriptor, 0, kMature, segwit_v0_hashes(s.psbt.tx)).has_value());
  // A signature over another transaction is just as forged.
  Spend other = spend_of("wsh(sortedmulti(2,K0,K1,K2))", 0xfffffffd, 98000);
  ASSERT_TRUE(sign_psbt(other.psbt, keys_of({1})).has_value());
  sigs[public_key(secret(1)).serialize(true)] =
      other.psbt.inputs[0].partial_sigs.at(public_key(secret(1)).serialize(true));
  EXPECT_FALSE(
      finalize_input(s.psbt, 0, s.descriptor, 0, kMature, segwit_v0_hashes(s.psbt.tx)).has_value());
}

TEST(PsbtFlow, CombiningCosignerHalvesFinalises) {
  Spend mine = spend_of("wsh(sortedmulti(2,K0,K1,K2))", 0xfffffffd);
  // Copied before either side signs, so both PSBTs hold the same unsigned transaction, as
  // combining requires.
  Spend theirs = mine;
  ASSERT_TRUE(sign_psbt(mine.psbt, keys_of({0})).has_value());
  ASSERT_TRUE(sign_psbt(theirs.psbt, keys_of({2})).has_value());
  EXPECT_EQ(psbt_signature_count(mine.psbt).value_or(0), 1u);
  auto both = combine_psbts(mine.psbt, theirs.psbt);
  ASSERT_TRUE(both.has_value());
  EXPECT_EQ(psbt_signature_count(*both).value_or(0), 2u);
  auto f = finalize_input(*both, 0, mine.descriptor, 0, kMature, segwit_v0_hashes(both->tx));
  ASSERT_TRUE(f.has_value() && *f);
  // Once final, the separate signatures are gone and cannot be counted, so the input reports this
  // constant.
  EXPECT_EQ(psbt_signature_count(*both).value_or(0), kFinalInputSigners);
  // Round trip through Base64 keeps the final witness.
  auto again = psbt_from_base64(psbt_to_base64(*both));
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(*again, *both);

  Spend other = spend_of("wsh(sortedmulti(2,K0,K1,K2))", 0xfffffffd, 98000);
  // Another output amount makes another unsigned transaction, and the two cannot be merged.
  EXPECT_FALSE(combine_psbts(mine.psbt, other.psbt).has_value());
  Psbt x = mine.psbt, y = theirs.psbt;
  // The same 78-byte extended key with two different fingerprints: combining refuses the conflict
  // instead of picking one side.
  x.xpubs[Bytes(78, 1)] = KeySource{1, {}};
  y.xpubs[Bytes(78, 1)] = KeySource{2, {}};
  EXPECT_FALSE(combine_psbts(x, y).has_value());
}

TEST(PsbtFlow, SignersCountByFingerprintAndOnlyWhenGenuine) {
  Spend s = spend_of("wsh(sortedmulti(3,K0,K1,K2))", 0xfffffffd);
  ASSERT_TRUE(sign_psbt(s.psbt, keys_of({0, 1, 2})).has_value());
  PsbtInput& in = s.psbt.inputs[0];
  const Bytes a = public_key(secret(0)).serialize(true);
  const Bytes b = public_key(secret(1)).serialize(true);
  // Three valid signatures count as two signers: K0 and K1 share one fingerprint and count once,
  // and K2, without a derivation record, counts once by its key.
  in.bip32_derivation[a] = KeySource{0xaabbccdd, {1}};
  in.bip32_derivation[b] = KeySource{0xaabbccdd, {2}};               // the same device
  in.bip32_derivation.erase(public_key(secret(2)).serialize(true));  // counts by its key
  EXPECT_EQ(psbt_signature_count(s.psbt).value_or(0), 2u);
  // A forged signature is not counted: the count fails.
  in.partial_sigs[b] = in.partial_sigs.at(a);
  EXPECT_FALSE(psbt_signature_count(s.psbt).has_value());
}

// The count of a PSBT is its least signed input; a final input needs no more.
TEST(PsbtFlow, SignatureCountIsTheLeastOverTheInputs) {
  // 198000 exceeds this single coin, but with the second input added below the total is 200000,
  // leaving a fee of 2000 sat.
  Spend s = spend_of("wsh(sortedmulti(2,K0,K1,K2))", 0xfffffffd, 198000);
  // A second coin of the same script, from another funding transaction.
  Spend second = spend_of("wsh(sortedmulti(2,K0,K1,K2))", 0xfffffffd);
  s.psbt.tx.inputs.push_back(second.psbt.tx.inputs[0]);
  s.psbt.inputs.push_back(second.psbt.inputs[0]);
  // Without this change both inputs would spend the same outpoint. Output 0 stays as it was, so
  // witness_utxo still matches; the outpoint must then be updated, and before signing, because
  // signatures cover it.
  s.psbt.inputs[1].non_witness_utxo->outputs.push_back({1, Script{}});  // another txid
  s.psbt.tx.inputs[1].prevout.txid = txid(*s.psbt.inputs[1].non_witness_utxo);

  // The fallback is 1 where 0 is expected, so an error cannot pass for a count of zero. Checks
  // expecting a positive count fall back to 0 for the same reason.
  EXPECT_EQ(psbt_signature_count(Psbt{}).value_or(1), 0u);
  EXPECT_EQ(psbt_signature_count(s.psbt).value_or(1), 0u);
  ASSERT_TRUE(sign_psbt(s.psbt, keys_of({0, 1})).has_value());
  EXPECT_EQ(psbt_signature_count(s.psbt).value_or(0), 2u);
  // A derivation record without its signature adds no signer.
  s.psbt.inputs[1].partial_sigs.erase(public_key(secret(1)).serialize(true));
  // Input 0 has two signers and input 1 only K0, so the least is 1.
  EXPECT_EQ(psbt_signature_count(s.psbt).value_or(0), 1u);
  // K2 signs both inputs: input 0 now has three signatures, input 1 has K0 and K2.
  ASSERT_TRUE(sign_psbt(s.psbt, keys_of({2})).has_value());
  ASSERT_TRUE(*finalize_input(s.psbt, 0, s.descriptor, 0, kMature, segwit_v0_hashes(s.psbt.tx)));
  // Input 0 is final and no longer holds the count down, so the 2 comes from input 1.
  EXPECT_EQ(psbt_signature_count(s.psbt).value_or(0), 2u);
  ASSERT_TRUE(*finalize_input(s.psbt, 1, s.descriptor, 0, kMature, segwit_v0_hashes(s.psbt.tx)));
  EXPECT_EQ(psbt_signature_count(s.psbt).value_or(0), kFinalInputSigners);
  auto tx = extract_transaction(s.psbt, {}, 500000);
  ASSERT_TRUE(tx.has_value()) << tx.error().what;
}

TEST(PsbtFlow, RefusesOtherHashTypesAndImplausibleFees) {
  Spend s = spend_of("wpkh(K0)", 0xfffffffd);
  // Type 2 is SIGHASH_NONE, under which a signature would not commit to the outputs. Signing
  // refuses it by itself, not only through check_sighash_types.
  s.psbt.inputs[0].sighash_type = 2;
  EXPECT_FALSE(check_sighash_types(s.psbt).has_value());
  EXPECT_FALSE(sign_psbt(s.psbt, keys_of({0})).has_value());

  Spend t = spend_of("wpkh(K0)", 0xfffffffd, 10000);
  ASSERT_TRUE(sign_psbt(t.psbt, keys_of({0})).has_value());
  ASSERT_TRUE(*finalize_input(t.psbt, 0, t.descriptor, 0, kMature, segwit_v0_hashes(t.psbt.tx)));
  // The highest possible cap lets the transaction through despite its 90000 sat fee, so that its
  // weight can be measured.
  auto tx = extract_transaction(t.psbt, {}, ~std::uint64_t{0});
  ASSERT_TRUE(tx.has_value());
  // The cap is inclusive and the division rounds down. At a weight of 440, for example, 90000000 /
  // 440 gives 204545: that cap passes and 204544 is refused.
  const std::uint64_t rate = 90000 * 1000 / weight(*tx);
  EXPECT_TRUE(extract_transaction(t.psbt, {}, rate).has_value());
  EXPECT_FALSE(extract_transaction(t.psbt, {}, rate - 1).has_value());

  Spend u = spend_of("wpkh(K0)", 0xfffffffd, 100001);  // pays more than it spends
  ASSERT_TRUE(sign_psbt(u.psbt, keys_of({0})).has_value());
  ASSERT_TRUE(*finalize_input(u.psbt, 0, u.descriptor, 0, kMature, segwit_v0_hashes(u.psbt.tx)));
  EXPECT_FALSE(extract_transaction(u.psbt, {}, ~std::uint64_t{0}).has_value());
  // With neither UTXO record the input value is unknown and no fee can be worked out, so
  // extraction refuses this as well.
  u.psbt.inputs[0].non_witness_utxo.reset();
  u.psbt.inputs[0].witness_utxo.reset();
  EXPECT_FALSE(extract_transaction(u.psbt, {}, ~std::uint64_t{0}).has_value());

  // A final transaction turns back into an unsigned PSBT of the same transaction.
  Psbt stripped = strip_input_signatures(*tx);
  EXPECT_TRUE(stripped.tx.inputs[0].witness.empty());
  // A txid does not cover witness data, and a wpkh input has an empty scriptSig, so removing the
  // signatures leaves the txid unchanged.
  EXPECT_EQ(txid(stripped.tx), txid(*tx));
}

}  // namespace
}  // namespace tarnovell::btc
