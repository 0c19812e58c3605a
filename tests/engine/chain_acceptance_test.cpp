// Every transaction the builders make, signed here with test keys, goes to the regtest chain
// server, whose bcoin script checks and relay policy judge it independently of our code.
#include <gtest/gtest.h>

#include "btc/hash.h"
#include "btc/keys.h"
#include "btc/psbt_finalize.h"
#include "btc/sighash.h"
#include "chain/fixture/wallet_on_chain.h"
#include "engine/descriptor_keychain.h"
#include "engine/spending_policy.h"
#include "engine/tx_builder.h"
#include "fixture.h"

namespace tarnovell::engine {
namespace {

using test::broadcast;
using test::ChainServer;
using test::fund;
using test::mine;
using testing::keychain;
using testing::pub;
using testing::test_key;

// Each test funds a descriptor wallet on the chain, has the builder make a spend, signs it and
// expects the server to answer the broadcast with the txid. Signatures reach the transaction by
// two routes: signed_tx takes whole witness stacks written by the test, while finalized_tx adds
// partial signatures and has the finaliser assemble the stacks. Both hold the result to the
// builder's weight estimate. Both use the form made here, an ECDSA signature with its sighash type
// byte appended, which is how script reads it.
btc::Bytes sign(const btc::PrivateKey& k, const btc::Hash256& digest) {
  auto sig = btc::ecdsa_sign(k, digest);
  sig.push_back(btc::SIGHASH_ALL);
  return sig;
}

// Fills one input's witness; the PSBT input carries what the builder put there.
using Signer = std::function<std::vector<btc::Bytes>(const btc::Transaction& tx, std::size_t i,
                                                     const btc::PsbtInput& in)>;

// Works on a copy, so the built PSBT can be used again. Segwit digests do not cover witnesses, so
// filling one input leaves the digests of the others unchanged.
btc::Transaction signed_tx(const BuiltTx& built, const Signer& signer) {
  auto tx = built.psbt.tx;
  for (std::size_t i = 0; i < tx.inputs.size(); ++i)
    tx.inputs[i].witness = signer(tx, i, built.psbt.inputs[i]);
  // A fee worked out from the estimate would fall short of the asked rate if the signed
  // transaction weighed more.
  EXPECT_LE(btc::weight(tx), built.estimated_weight) << "the estimate must not be exceeded";
  return tx;
}

// Adds the signers' partial signatures, then lets the finaliser build the witnesses.
using PartialSigner =
    std::function<void(const btc::Transaction& tx, std::size_t i, btc::PsbtInput& in)>;

// The btc finaliser with the wallet's own descriptors and chain, as the send commands use it;
// answers how many inputs are final afterwards.
std::size_t finalize_psbt(const Wallet& w, btc::Psbt& psbt) {
  // Computed once for all inputs: these hashes depend on the transaction, not on any witness being
  // filled in.
  auto hashes = btc::segwit_v0_hashes(psbt.tx);
  std::size_t final_count = 0;
  for (std::size_t i = 0; i < psbt.inputs.size(); ++i) {
    const auto& prevout = psbt.tx.inputs[i].prevout;
    // Holds only for inputs that spend this wallet's own outputs, since neither the output nor its
    // derivation is checked before use.
    auto d = w.derivation_of(w.tx_graph().get_txout(prevout)->script_pubkey);
    auto descriptor = btc::parse_descriptor(w.index().descriptor_text(d->keychain));
    btc::TimelockState t;
    t.tip_height = w.tip().height;
    // A confirmation height is given only for a confirmed coin, as a relative timelock counts
    // blocks from there.
    if (auto* c = w.canonical().find(prevout.txid); c && c->position.confirmed())
      t.confirmation_height = c->position.anchor->block.height;
    auto done = btc::finalize_input(psbt, i, *descriptor, d->index, t, hashes);
    EXPECT_TRUE(done) << (done ? "" : done.error().what);
    // An error fails the test, whereas a plain false means the input lacks signatures or age and
    // stays open. Tests that expect 0 rely on this difference.
    if (done && *done) ++final_count;
  }
  return final_count;
}

// Signs a copy of the PSBT, leaving the one in `built` without signatures for later use.
btc::Transaction finalized_tx(const Wallet& w, const BuiltTx& built, const PartialSigner& signer) {
  auto psbt = built.psbt;
  for (std::size_t i = 0; i < psbt.inputs.size(); ++i) signer(psbt.tx, i, psbt.inputs[i]);
  EXPECT_EQ(finalize_psbt(w, psbt), psbt.inputs.size());
  auto tx = btc::extract_transaction(psbt, w.known_outputs(), ~std::uint64_t{0});
  EXPECT_TRUE(tx) << (tx ? "" : tx.error().what);
  // The expectation above does not stop the test, so an empty transaction is returned rather than
  // dereferencing an error.
  if (!tx) return {};
  EXPECT_LE(btc::weight(*tx), built.estimated_weight) << "the estimate must not be exceeded";
  return *tx;
}

// The digest commits to the amount and to the full witness script, so the input must carry both
// its witness UTXO and its script. Single-key inputs have no such script and build their digest
// separately.
btc::Hash256 wsh_sighash(const btc::Transaction& tx, std::size_t i, const btc::PsbtInput& in) {
  return *btc::segwit_v0_sighash(tx, i, in.witness_script->bytes, in.witness_utxo->value,
                                 btc::SIGHASH_ALL);
}

Wallet wallet_for(const std::string& external, const std::string& internal) {
  WalletParams p;
  p.external = keychain(external);
  p.internal = keychain(internal);
  p.network = btc::Network::Regtest;
  auto w = Wallet::create(std::move(p));
  EXPECT_TRUE(w) << (w ? "" : w.error().what);
  return std::move(*w);
}

btc::Script elsewhere() {
  return testing::script_for(4242);
}

class ChainAcceptance : public test::ChainServerSuite {};

TEST_F(ChainAcceptance, SingleKeySendAndItsFeeBump) {
  auto key = test_key("single");
  auto change_key = test_key("single change");
  auto w = wallet_for("wpkh(" + btc::to_hex(pub(key)) + ")",
                      "wpkh(" + btc::to_hex(pub(change_key)) + ")");
  auto [index, script] = *w.reveal_next_address(Keychain::External);
  fund(*server_, w, script, 100'000);
  fund(*server_, w, script, 40'000);

  Signer signer = [&](const btc::Transaction& tx, std::size_t i, const btc::PsbtInput& in) {
    // The coin's script decides the key, so one signer serves both keychains and both transactions
    // of this test.
    auto d = w.derivation_of(in.witness_utxo->script_pubkey);
    const auto& k = d->keychain == Keychain::External ? key : change_key;
    // For a wpkh output the digest is taken over the matching pay-to-pubkey-hash script, not over
    // the output script itself. The witness is then signature and public key, in that order.
    auto code = btc::p2pkh_script(btc::hash160(pub(k)));
    auto digest =
        *btc::segwit_v0_sighash(tx, i, code.bytes, in.witness_utxo->value, btc::SIGHASH_ALL);
    return std::vector<btc::Bytes>{sign(k, digest), pub(k)};
  };
  TxRequest rq;
  rq.recipients = {{elsewhere(), 30'000}};
  rq.fee_rate = 500;
  auto built = build_tx(w, rq);
  ASSERT_TRUE(built) << built.error().what;
  auto tx = signed_tx(*built, signer);
  EXPECT_EQ(broadcast(*server_, tx), btc::txid(tx).to_hex());
  // The wallet must know its payment before it can bump it. No block is mined between the
  // broadcasts, so the server meets the second one as a replacement of a transaction still
  // waiting.
  ASSERT_TRUE(w.apply_unconfirmed_txs({tx}, 1'700'000'000));

  auto bump = build_fee_bump(w, {btc::txid(tx), 2'500, std::nullopt, std::nullopt, 9});
  ASSERT_TRUE(bump) << bump.error().what;
  auto replacement = signed_tx(*bump, signer);
  EXPECT_EQ(broadcast(*server_, replacement), btc::txid(replacement).to_hex());
}

TEST_F(ChainAcceptance, TwoOfThreeMultisig) {
  btc::PrivateKey keys[] = {test_key("ms a"), test_key("ms b"), test_key("ms c")};
  std::string text = "wsh(multi(2," + btc::to_hex(pub(keys[0])) + "," + btc::to_hex(pub(keys[1])) +
                     "," + btc::to_hex(pub(keys[2])) + "))";
  auto w = wallet_for(text, "wpkh(" + btc::to_hex(pub(test_key("ms change"))) + ")");
  fund(*server_, w, *w.peek_address(Keychain::External, 0), 80'000);
  TxRequest rq;
  rq.recipients = {{elsewhere(), 20'000}};
  rq.fee_rate = 1'000;
  auto built = build_tx(w, rq);
  ASSERT_TRUE(built) << built.error().what;
  // The third and first signer sign; the finalizer puts the signatures in key order.
  auto tx =
      finalized_tx(w, *built, [&](const btc::Transaction& t, std::size_t i, btc::PsbtInput& in) {
        // Both signatures cover the same script, amount and transaction, so one digest serves both
        // keys.
        auto digest = wsh_sighash(t, i, in);
        in.partial_sigs[pub(keys[2])] = sign(keys[2], digest);
        in.partial_sigs[pub(keys[0])] = sign(keys[0], digest);
      });
  EXPECT_EQ(broadcast(*server_, tx), btc::txid(tx).to_hex());
}

TEST_F(ChainAcceptance, InheritanceOwnerAndHeirPaths) {
  auto owner = test_key("owner"), heir = test_key("heir");
  constexpr std::uint32_t kBlocks = 3;
  std::string text = "wsh(or_d(pk(" + btc::to_hex(pub(owner)) + "),and_v(v:pkh(" +
                     btc::to_hex(pub(heir)) + "),older(" + std::to_string(kBlocks) + "))))";
  auto w = wallet_for(text, "wpkh(" + btc::to_hex(pub(test_key("inh change"))) + ")");
  auto script = *w.peek_address(Keychain::External, 0);
  fund(*server_, w, script, 60'000);
  fund(*server_, w, script, 60'000);
  // Taken once, before any spend, so coins[1] still names the heir's coin after the owner has
  // spent coins[0].
  auto coins = w.list_unspent();
  ASSERT_EQ(coins.size(), 2u);

  // The owner spends at once.
  TxRequest owner_rq;
  owner_rq.recipients = {{elsewhere(), 10'000}};
  owner_rq.must_spend = {coins[0].outpoint};
  // Keeps the builder from adding the second coin, which the heir's part needs. heir_rq inherits
  // the setting, so its transactions have a single input as well.
  owner_rq.only_must_spend = true;
  owner_rq.fee_rate = 500;
  auto by_owner = build_tx(w, owner_rq);
  ASSERT_TRUE(by_owner) << by_owner.error().what;
  auto owner_tx =
      finalized_tx(w, *by_owner, [&](const btc::Transaction& t, std::size_t i, btc::PsbtInput& in) {
        in.partial_sigs[pub(owner)] = sign(owner, wsh_sighash(t, i, in));
      });
  EXPECT_EQ(broadcast(*server_, owner_tx), btc::txid(owner_tx).to_hex());

  // The heir's path carries the timelock in nSequence and waits for it.
  TxRequest heir_rq = owner_rq;
  heir_rq.must_spend = {coins[1].outpoint};
  // The heir's branch of the policy gives the sequence; the owner's gives none.
  auto policy = *spending_policy(*btc::parse_descriptor(text));
  // The path picks a branch of the top-level or: 0 is the owner's key, 1 the heir's. The outer
  // dereference opens the result, and what remains is an optional sequence, empty for the owner
  // and 3 for the heir.
  EXPECT_EQ(*spending_condition(policy, {{policy.id, {0}}}), std::nullopt);
  heir_rq.csv_sequence = *spending_condition(policy, {{policy.id, {1}}});
  // The last item is the script; the empty item above the key is what the owner's check consumes.
  // It fails, so or_d enters the second branch, which takes the heir's public key and then the
  // signature.
  auto heir_sign = [&](const btc::Transaction& t, std::size_t i, const btc::PsbtInput& in) {
    return std::vector<btc::Bytes>{
        sign(heir, wsh_sighash(t, i, in)), pub(heir), {}, in.witness_script->bytes};
  };
  // The builder does not wait for the lock: it sets the sequence, and the chain judges the age.
  // This witness is written by hand because the finaliser would leave the input open.
  auto early = build_tx(w, heir_rq);
  ASSERT_TRUE(early) << early.error().what;
  EXPECT_EQ(early->psbt.tx.inputs[0].sequence, kBlocks);
  auto early_tx = signed_tx(*early, heir_sign);
  auto refusal = broadcast(*server_, early_tx);
  // The reason is checked, not just the refusal, as a bad signature would be refused too and would
  // prove nothing about the lock.
  EXPECT_NE(refusal.find("non-BIP68-final"), std::string::npos) << refusal;
  // The finalizer, judging by the wallet's own tip, does not finalize it either.
  auto early_psbt = early->psbt;
  early_psbt.inputs[0].partial_sigs[pub(heir)] =
      sign(heir, wsh_sighash(early_psbt.tx, 0, early_psbt.inputs[0]));
  EXPECT_EQ(finalize_psbt(w, early_psbt), 0u);

  // One block fewer than the lock is enough. A coin confirmed at height h may be spent in block h
  // + 3, and with the tip at h + 2 that is the next block.
  mine(*server_, w, kBlocks - 1);
  auto late = build_tx(w, heir_rq);
  ASSERT_TRUE(late) << late.error().what;
  auto late_tx =
      finalized_tx(w, *late, [&](const btc::Transaction& t, std::size_t i, btc::PsbtInput& in) {
        // With only the heir's signature present, the finaliser has to take the timelocked branch,
        // now that the wallet's tip shows the coin old enough.
        in.partial_sigs[pub(heir)] = sign(heir, wsh_sighash(t, i, in));
      });
  EXPECT_EQ(broadcast(*server_, late_tx), btc::txid(late_tx).to_hex());
}

TEST_F(ChainAcceptance, VaultPathWithATimelock) {
  auto a = test_key("vault a"), b = test_key("vault b"), recovery = test_key("vault recovery");
  constexpr std::uint32_t kBlocks = 5;
  std::string text = "wsh(or_d(multi(2," + btc::to_hex(pub(a)) + "," + btc::to_hex(pub(b)) +
                     "),and_v(v:pk(" + btc::to_hex(pub(recovery)) + "),older(" +
                     std::to_string(kBlocks) + "))))";
  auto w = wallet_for(text, "wpkh(" + btc::to_hex(pub(test_key("vault change"))) + ")");
  fund(*server_, w, *w.peek_address(Keychain::External, 0), 70'000);
  // Four blocks for a lock of five: the next block is the fifth after the one that confirmed the
  // coin.
  mine(*server_, w, kBlocks - 1);

  TxRequest rq;
  rq.recipients = {{elsewhere(), 15'000}};
  rq.fee_rate = 750;
  auto policy = *spending_policy(*btc::parse_descriptor(text));
  rq.csv_sequence = *spending_condition(policy, {{policy.id, {1}}});
  auto built = build_tx(w, rq);
  ASSERT_TRUE(built) << built.error().what;
  // The recovery key alone, the multisig branch dissatisfied with empty items.
  auto tx =
      signed_tx(*built, [&](const btc::Transaction& t, std::size_t i, const btc::PsbtInput& in) {
        // The multisig check consumes three empty items, two in place of signatures and the extra
        // one that CHECKMULTISIG always removes. The recovery signature lies beneath them for the
        // second branch.
        return std::vector<btc::Bytes>{
            sign(recovery, wsh_sighash(t, i, in)), {}, {}, {}, in.witness_script->bytes};
      });
  EXPECT_EQ(broadcast(*server_, tx), btc::txid(tx).to_hex());
}

TEST_F(ChainAcceptance, VaultTwoOfThreePathWithoutTimelock) {
  btc::PrivateKey keys[] = {test_key("vault2 a"), test_key("vault2 b"), test_key("vault2 c")};
  auto recovery = test_key("vault2 recovery");
  std::string text = "wsh(or_d(multi(2," + btc::to_hex(pub(keys[0])) + "," +
                     btc::to_hex(pub(keys[1])) + "," + btc::to_hex(pub(keys[2])) + "),and_v(v:pk(" +
                     btc::to_hex(pub(recovery)) + "),older(144))))";
  auto w = wallet_for(text, "wpkh(" + btc::to_hex(pub(test_key("vault2 change"))) + ")");
  // Neither coin covers the 100'000 to be sent, but together they hold 120'000, so the builder
  // must take both and each input needs its own signatures.
  fund(*server_, w, *w.peek_address(Keychain::External, 0), 90'000);
  fund(*server_, w, *w.peek_address(Keychain::External, 0), 30'000);

  // The multisig branch asks for no sequence: spendable right after funding.
  auto policy = *spending_policy(*btc::parse_descriptor(text));
  EXPECT_EQ(*spending_condition(policy, {{policy.id, {0}}}), std::nullopt);
  TxRequest rq;
  rq.recipients = {{elsewhere(), 100'000}};
  rq.fee_rate = 1'000;
  auto built = build_tx(w, rq);
  ASSERT_TRUE(built) << built.error().what;
  ASSERT_EQ(built->psbt.inputs.size(), 2u);
  // Two of the three sign each input, a different pair on each; the recovery key stays out.
  auto tx =
      finalized_tx(w, *built, [&](const btc::Transaction& t, std::size_t i, btc::PsbtInput& in) {
        auto digest = wsh_sighash(t, i, in);
        // Input 0 gets keys 0 and 1, input 1 gets keys 1 and 2, so the finaliser must choose the
        // pair for each input separately.
        for (std::size_t k : {i % 3, (i + 1) % 3})
          in.partial_sigs[pub(keys[k])] = sign(keys[k], digest);
      });
  // Four items show that the multisig branch was used; the recovery branch would need five: a
  // signature, three empties and the script.
  for (const auto& in : tx.inputs)
    EXPECT_EQ(in.witness.size(), 4u) << "empty, two signatures, script";
  EXPECT_EQ(broadcast(*server_, tx), btc::txid(tx).to_hex());

  // One signature is not enough: the finalizer leaves the input open.
  auto one = built->psbt;
  one.inputs[0].partial_sigs[pub(keys[1])] = sign(keys[1], wsh_sighash(one.tx, 0, one.inputs[0]));
  EXPECT_EQ(finalize_psbt(w, one), 0u);
}

}  // namespace
}  // namespace tarnovell::engine
