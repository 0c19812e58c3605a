// The wallet's own checks of a payjoin proposal, on a plain transaction the engine built for a real
// account wallet and proposals altered the way a hostile receiver would alter them. Every refusal
// is "PayJoin-Vorschlag ist ungültig" and comes before any key is asked for.
#include <gtest/gtest.h>

#include <functional>

#include "base/messages.h"
#include "commands/spend/payjoin_send.h"
#include "engine/tx_builder.h"
#include "wallet/account_wallet_fixture.h"
#include "wallet/test_phrase.h"

namespace tarnovell::commands {
namespace {

using wallet::testing::account_wallet;
using wallet::testing::confirm_at;
using wallet::testing::funding_tx;
using wallet::testing::pub;
using wallet::testing::pub_hex;
using wallet::testing::test_key;

btc::Script proposal_stranger() {
  return btc::p2wpkh_script(btc::hash160(pub(test_key("payjoin receiver"))));
}

TEST(CheckPayjoinProposal, RefusesWhatAHostileReceiverChanges) {
  tarnovell::testing::TempDir dir;
  auto aw = account_wallet(dir, "wpkh(" + pub_hex(test_key("payjoin")) + ")", wallet::kind::Main{});
  const auto mine = *aw.wallet.peek_address(engine::Keychain::External, 0);
  const auto parent = funding_tx(1, {{100'000, mine}});
  const auto other_coin = funding_tx(2, {{30'000, mine}});
  confirm_at(aw, {{parent, 100}, {other_coin, 100}}, 110);
  engine::TxRequest rq;
  rq.recipients = {{proposal_stranger(), 20'000}};
  rq.fee_rate = 1'000;
  rq.must_spend = {btc::OutPoint{btc::txid(parent), 0}};
  rq.only_must_spend = true;
  auto built = engine::build_tx(aw.wallet, rq);
  ASSERT_TRUE(built) << built.error().what;
  btc::Psbt plain = built->psbt;
  ASSERT_EQ(plain.tx.outputs.size(), 2u);
  plain.inputs[0].final_script_witness =
      std::vector<btc::Bytes>{btc::Bytes(72, 1), btc::Bytes(33, 2)};
  const std::size_t pay = plain.tx.outputs[0].script_pubkey == proposal_stranger() ? 0 : 1;
  const std::size_t change = 1 - pay;

  // The receiver's honest share: one finished input of its own, its value to its output.
  btc::Psbt honest = built->psbt;
  btc::TxIn theirs;
  theirs.prevout.txid.bytes[0] = 0x42;
  theirs.sequence = plain.tx.inputs[0].sequence;
  honest.tx.inputs.push_back(theirs);
  btc::PsbtInput their_record;
  their_record.witness_utxo = btc::TxOut{50'000, proposal_stranger()};
  their_record.final_script_witness = std::vector<btc::Bytes>{btc::Bytes(72, 3), btc::Bytes(33, 2)};
  honest.inputs.push_back(their_record);
  honest.tx.outputs[pay].value += 50'000 - 100;

  const std::uint64_t largest = payjoin_max_contribution(575);  // 161
  const auto secret = tarnovell::testing::secret(tarnovell::testing::kAbandon);
  using Change = std::function<void(btc::Psbt&)>;
  const std::vector<std::pair<std::string, Change>> refused = {
      {"200 sats less back to us",
       [&](btc::Psbt& p) {
         p.tx.outputs[change].value -= 200;
         p.tx.outputs[pay].value += 200;
       }},
      {"our input dropped",
       [&](btc::Psbt& p) {
         p.tx.inputs.erase(p.tx.inputs.begin());
         p.inputs.erase(p.inputs.begin());
       }},
      {"their input not finished", [](btc::Psbt& p) { p.inputs[1].final_script_witness.reset(); }},
      {"their input without its output", [](btc::Psbt& p) { p.inputs[1].witness_utxo.reset(); }},
      {"their input is our coin",
       [&](btc::Psbt& p) {
         p.tx.inputs[1].prevout = btc::OutPoint{btc::txid(other_coin), 0};
       }},
      {"SIGHASH_NONE asked of our input", [](btc::Psbt& p) { p.inputs[0].sighash_type = 2; }},
      {"input records missing", [](btc::Psbt& p) { p.inputs.pop_back(); }},
  };
  for (const auto& [name, change_it] : refused) {
    btc::Psbt p = honest;
    change_it(p);
    auto r = check_payjoin_proposal(aw, p, plain, secret, largest);
    ASSERT_FALSE(r) << name;
    EXPECT_EQ(r.error().display(), msg::PayjoinProposalInvalid) << name;
  }
  // 150 sats less is within the largest contribution: the checks pass, and what stops it here is
  // only that the phrase given is not this account's.
  btc::Psbt within = honest;
  within.tx.outputs[change].value -= 150;
  auto r = check_payjoin_proposal(aw, within, plain, secret, largest);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().display(), msg::PayjoinProposalInvalid);
}

}  // namespace
}  // namespace tarnovell::commands
