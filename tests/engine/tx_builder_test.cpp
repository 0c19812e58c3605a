#include "engine/tx_builder.h"

#include <gtest/gtest.h>

#include "engine/dust.h"
#include "wallet_fixture.h"

namespace tarnovell::engine {
namespace {

using namespace testing;

constexpr std::uint64_t k2SatVb = 500;  // sat/kWU

// A wallet with one confirmed coin per value, each paid to its own receive index.
Wallet funded(const std::vector<std::uint64_t>& values, std::uint32_t height = 10) {
  auto w = *Wallet::create(wallet_params());
  for (std::uint32_t i = 0; i < values.size(); ++i)
    confirm(w, funding_tx(i, {{values[i], ext(i)}}), height);
  return w;
}

std::uint64_t input_sum(const Wallet& w, const btc::Transaction& tx) {
  std::uint64_t s = 0;
  for (const auto& in : tx.inputs) s += w.tx_graph().get_txout(in.prevout)->value;
  return s;
}

std::uint64_t output_sum(const btc::Transaction& tx) {
  std::uint64_t s = 0;
  for (const auto& o : tx.outputs) s += o.value;
  return s;
}

TxRequest pay(std::uint64_t amount, std::uint64_t rate = k2SatVb) {
  TxRequest rq;
  rq.recipients = {{stranger(), amount}};
  rq.fee_rate = rate;
  return rq;
}

TEST(TxBuilder, RefusesRequestsThatCannotMakeATransaction) {
  auto w = funded({50'000, 30'000});
  auto unknown = pay(10'000);
  unknown.must_spend = {{btc::txid(funding_tx(77, {{1, ext(0)}})), 0}};
  auto too_many = pay(10'000);
  too_many.recipients.assign(51, {stranger(), 1'000});
  auto dust = pay(293);  // P2WPKH dust is 294
  auto zero = pay(0);
  auto nothing = pay(10'000);
  nothing.recipients.clear();
  auto everything_nowhere = pay(10'000);
  everything_nowhere.drain_wallet = true;
  struct Case {
    const char* name;
    TxRequest rq;
    ErrorKind kind;
  };
  const Case cases[] = {
      {"unknown coin", unknown, ErrorKind::UnknownCoin},
      {"51 recipients", too_many, ErrorKind::InvalidRequest},
      {"below dust", dust, ErrorKind::Dust},
      {"zero amount", zero, ErrorKind::Dust},
      {"no outputs", nothing, ErrorKind::InvalidRequest},
      {"drain without target", everything_nowhere, ErrorKind::InvalidRequest},
      {"more than the wallet has", pay(80'000), ErrorKind::InsufficientFunds},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = build_tx(w, c.rq);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, c.kind);
  }
  auto empty = *Wallet::create(wallet_params());
  auto r = build_tx(empty, pay(1'000));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, ErrorKind::NoCoins);
  // Nothing was reserved by the failures.
  EXPECT_FALSE(w.index().is_used(Keychain::Internal, 0));
}

TEST(TxBuilder, ShortfallNamesWhatIsNeededAndWhatIsThere) {
  auto w = funded({50'000, 30'000});
  auto r = build_tx(w, pay(80'000));
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().available, 80'000u);
  // Two P2WPKH inputs and one output at 2 sat/vB, without change.
  SelectionParams p;
  p.base_weight = 4 * (4 + 4 + 1 + 1) + 124 + 2;
  EXPECT_EQ(r.error().needed,
            80'000 + fee_for_weight(k2SatVb, tx_weight(p, 2 * kWpkhInputWeight, 2, false)));
}

TEST(TxBuilder, SendHasTheShapeAndChangeOfARegularWalletSend) {
  auto w = funded({100'000});
  w.take_staged();
  auto built = build_tx(w, pay(40'000));
  ASSERT_TRUE(built) << built.error().what;
  const auto& tx = built->psbt.tx;
  EXPECT_EQ(tx.version, 2u);
  EXPECT_EQ(tx.lock_time, 10u);  // the tip
  ASSERT_EQ(tx.inputs.size(), 1u);
  EXPECT_EQ(tx.inputs[0].sequence, 0xfffffffdu);
  ASSERT_EQ(tx.outputs.size(), 2u);
  ASSERT_TRUE(built->change_output);
  EXPECT_EQ(tx.outputs[*built->change_output].script_pubkey, chg(0));
  EXPECT_EQ(built->change_index, 0u);
  EXPECT_EQ(input_sum(w, tx), output_sum(tx) + built->fee);
  EXPECT_EQ(built->fee, fee_for_weight(k2SatVb, built->estimated_weight));
  EXPECT_EQ(built->psbt.inputs[0].witness_utxo->value, 100'000u);
  EXPECT_TRUE(built->psbt.inputs[0].non_witness_utxo);
  // The change index is now taken and staged for the store.
  EXPECT_TRUE(w.index().is_used(Keychain::Internal, 0));
  EXPECT_EQ(w.staged().indexer.last_revealed.at(w.index().id(Keychain::Internal)), 0u);
  EXPECT_EQ(w.next_unused_address(Keychain::Internal)->first, 1u);
}

TEST(TxBuilder, SequenceFollowsTheSpendingPathAndTheReplaceabilityChoice) {
  auto w = funded({100'000});
  auto csv = pay(10'000);
  csv.csv_sequence = 4'320;
  auto final_seq = pay(10'000);
  final_seq.enable_rbf = false;
  auto disabled = pay(10'000);
  disabled.csv_sequence = 0x80000010;
  EXPECT_EQ(build_tx(w, csv)->psbt.tx.inputs[0].sequence, 4'320u);
  EXPECT_EQ(build_tx(w, final_seq)->psbt.tx.inputs[0].sequence, 0xfffffffeu);
  EXPECT_EQ(build_tx(w, disabled).error().kind, ErrorKind::InvalidRequest);
}

TEST(TxBuilder, DrainingTheWalletSpendsEveryUsableCoinWithoutChange) {
  auto w = funded({10'000, 20'000, 30'000, 40'000});
  auto frozen = btc::OutPoint{btc::txid(funding_tx(0, {{10'000, ext(0)}})), 0};
  auto untrusted = btc::OutPoint{btc::txid(funding_tx(1, {{20'000, ext(1)}})), 0};
  w.lock_outpoint(frozen);
  TxRequest rq;
  rq.drain_to = stranger();
  rq.drain_wallet = true;
  rq.unspendable = {untrusted};
  rq.fee_rate = k2SatVb;
  auto built = build_tx(w, rq);
  ASSERT_TRUE(built) << built.error().what;
  const auto& tx = built->psbt.tx;
  ASSERT_EQ(tx.inputs.size(), 2u);
  for (const auto& in : tx.inputs) {
    EXPECT_NE(in.prevout, frozen);
    EXPECT_NE(in.prevout, untrusted);
  }
  ASSERT_EQ(tx.outputs.size(), 1u);
  EXPECT_EQ(tx.outputs[0].value, 70'000 - built->fee);
  EXPECT_FALSE(built->change_index);

  // A chosen frozen coin is spent, and with "only these" nothing else is.
  TxRequest only;
  only.drain_to = stranger();
  only.must_spend = {frozen};
  only.only_must_spend = true;
  only.fee_rate = k2SatVb;
  auto one = build_tx(w, only);
  ASSERT_TRUE(one) << one.error().what;
  ASSERT_EQ(one->psbt.tx.inputs.size(), 1u);
  EXPECT_EQ(one->psbt.tx.inputs[0].prevout, frozen);
}

TEST(TxBuilder, PropertiesHoldOverRandomWallets) {
  std::mt19937_64 rng(2024);
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    auto n = std::uniform_int_distribution<int>(1, 25)(rng);
    std::vector<std::uint64_t> values;
    for (int i = 0; i < n; ++i)
      values.push_back(std::uniform_int_distribution<std::uint64_t>(500, 400'000)(rng));
    auto w = funded(values);
    std::set<btc::OutPoint> frozen, unspendable, chosen;
    TxRequest rq;
    for (int i = 0; i < n; ++i) {
      btc::OutPoint op{btc::txid(funding_tx(i, {{values[i], ext(i)}})), 0};
      switch (std::uniform_int_distribution<int>(0, 7)(rng)) {
        case 0:
          frozen.insert(op), w.lock_outpoint(op);
          break;
        case 1:
          unspendable.insert(op);
          break;
        case 2:
          chosen.insert(op), rq.must_spend.push_back(op);
          break;
        default:
          break;
      }
    }
    rq.unspendable = unspendable;
    rq.fee_rate = std::uniform_int_distribution<std::uint64_t>(250, 25'000)(rng);
    rq.seed = rng();
    auto outputs = std::uniform_int_distribution<int>(1, 4)(rng);
    for (int i = 0; i < outputs; ++i)
      rq.recipients.push_back({script_for(50'000'000 + i),
                               std::uniform_int_distribution<std::uint64_t>(294, 300'000)(rng)});
    if (std::uniform_int_distribution<int>(0, 4)(rng) == 0) rq.drain_to = stranger();

    auto built = build_tx(w, rq);
    if (!built) {
      // Every coin frozen or unspendable, or too little.
      EXPECT_TRUE(built.error().kind == ErrorKind::InsufficientFunds ||
                  built.error().kind == ErrorKind::NoCoins)
          << built.error().what;
      continue;
    }
    const auto& tx = built->psbt.tx;
    for (const auto& in : tx.inputs) {
      bool picked = chosen.contains(in.prevout);
      EXPECT_TRUE(picked || !frozen.contains(in.prevout)) << "spent a frozen coin";
      EXPECT_TRUE(picked || !unspendable.contains(in.prevout)) << "spent an unspendable coin";
    }
    for (const auto& op : chosen)
      EXPECT_TRUE(std::any_of(tx.inputs.begin(), tx.inputs.end(),
                              [&](const btc::TxIn& in) { return in.prevout == op; }));
    EXPECT_EQ(input_sum(w, tx), output_sum(tx) + built->fee);
    auto vsize = (built->estimated_weight + 3) / 4;
    EXPECT_GE(built->fee * 250, rq.fee_rate * vsize);  // fee >= rate x vsize
    for (const auto& o : tx.outputs) EXPECT_GE(o.value, dust_threshold(o.script_pubkey));
    if (built->change_output) {
      EXPECT_EQ(built->fee, fee_for_weight(rq.fee_rate, built->estimated_weight));
    }
  }
}

// The original send of a bump test: 100k in, 30k to a stranger, change back, 1 sat/vB.
struct Sent {
  Wallet w;
  btc::Transaction tx;
};

Sent sent_with_change(std::vector<std::uint64_t> extra_coins = {}) {
  auto values = std::vector<std::uint64_t>{100'000};
  values.insert(values.end(), extra_coins.begin(), extra_coins.end());
  auto w = funded(values);
  auto built = build_tx(w, pay(30'000, 250));
  EXPECT_TRUE(built);
  auto tx = built->psbt.tx;
  for (auto& in : tx.inputs) in.witness = {btc::Bytes(72, 0x30), btc::Bytes(33, 0x02)};
  EXPECT_TRUE(w.apply_unconfirmed_txs({tx}, 1'000));
  return {std::move(w), tx};
}

TEST(FeeBump, TakesTheExtraFeeFromTheChangeAndKeepsTheRecipient) {
  auto [w, original] = sent_with_change();
  auto old_fee = *w.calculate_fee(original);
  BumpRequest rq{btc::txid(original), 1'250, std::nullopt, std::nullopt, 1};
  auto built = build_fee_bump(w, rq);
  ASSERT_TRUE(built) << built.error().what;
  const auto& tx = built->psbt.tx;
  ASSERT_EQ(tx.inputs.size(), original.inputs.size());
  EXPECT_EQ(tx.inputs[0].prevout, original.inputs[0].prevout);
  EXPECT_GT(built->fee, old_fee);
  std::uint64_t to_stranger = 0;
  for (const auto& o : tx.outputs)
    if (o.script_pubkey == stranger()) to_stranger += o.value;
  EXPECT_EQ(to_stranger, 30'000u);
  ASSERT_TRUE(built->change_output);
  EXPECT_EQ(tx.outputs[*built->change_output].script_pubkey, chg(0));  // the same change address
  EXPECT_EQ(input_sum(w, tx), output_sum(tx) + built->fee);
}

TEST(FeeBump, SendEverythingIsBumpedOnlyByDraining) {
  auto w = funded({100'000});
  TxRequest all;
  all.drain_to = stranger();
  all.drain_wallet = true;
  all.fee_rate = 250;
  auto first = build_tx(w, all);
  ASSERT_TRUE(first);
  auto original = first->psbt.tx;
  for (auto& in : original.inputs) in.witness = {btc::Bytes(72, 0x30), btc::Bytes(33, 0x02)};
  ASSERT_TRUE(w.apply_unconfirmed_txs({original}, 1'000));

  BumpRequest rq{btc::txid(original), 1'000, std::nullopt, std::nullopt, 1};
  auto keep = build_fee_bump(w, rq);
  ASSERT_FALSE(keep);
  EXPECT_EQ(keep.error().kind, ErrorKind::InsufficientFunds);
  rq.drain_to = stranger();
  auto drained = build_fee_bump(w, rq);
  ASSERT_TRUE(drained) << drained.error().what;
  ASSERT_EQ(drained->psbt.tx.outputs.size(), 1u);
  auto extra = drained->fee - first->fee;
  EXPECT_EQ(drained->psbt.tx.outputs[0].value, original.outputs[0].value - extra);
}

TEST(FeeBump, RefusalsFollowTheReplacementRules) {
  auto [w, original] = sent_with_change({50'000});
  auto id = btc::txid(original);
  auto lower = build_fee_bump(w, {id, 250, std::nullopt, std::nullopt, 1});
  EXPECT_EQ(lower.error().kind, ErrorKind::FeeTooLow);

  auto foreign = make_tx({{btc::txid(funding_tx(500, {})), 0}}, {{1'000, ext(3)}});
  ASSERT_TRUE(w.apply_unconfirmed_txs({foreign}, 5));
  EXPECT_EQ(
      build_fee_bump(w, {btc::txid(foreign), 2'000, std::nullopt, std::nullopt, 1}).error().kind,
      ErrorKind::CannotReplace);
  EXPECT_EQ(
      build_fee_bump(w, {btc::txid(funding_tx(999, {})), 2'000, std::nullopt, std::nullopt, 1})
          .error()
          .kind,
      ErrorKind::CannotReplace);

  auto no_rbf_w = funded({100'000});
  auto no_rbf_rq = pay(30'000, 250);
  no_rbf_rq.enable_rbf = false;
  auto no_rbf = build_tx(no_rbf_w, no_rbf_rq)->psbt.tx;
  ASSERT_TRUE(no_rbf_w.apply_unconfirmed_txs({no_rbf}, 1));
  EXPECT_EQ(build_fee_bump(no_rbf_w, {btc::txid(no_rbf), 2'000, std::nullopt, std::nullopt, 1})
                .error()
                .kind,
            ErrorKind::CannotReplace);

  confirm(w, original, 11);
  EXPECT_EQ(build_fee_bump(w, {id, 2'000, std::nullopt, std::nullopt, 1}).error().kind,
            ErrorKind::CannotReplace);
}

TEST(FeeBump, AddsOnlyConfirmedCoins) {
  auto [w, original] = sent_with_change({40'000});
  // An unconfirmed incoming coin exists but must not be used.
  auto pending = funding_tx(300, {{500'000, ext(7)}});
  ASSERT_TRUE(w.apply_unconfirmed_txs({pending}, 2'000));
  // 200 sat/vB: more than the change can give.
  auto built = build_fee_bump(w, {btc::txid(original), 50'000, std::nullopt, std::nullopt, 3});
  ASSERT_TRUE(built) << built.error().what;
  for (const auto& in : built->psbt.tx.inputs) EXPECT_NE(in.prevout.txid, btc::txid(pending));
  EXPECT_EQ(built->psbt.tx.inputs.size(), 2u);
}

}  // namespace
}  // namespace tarnovell::engine
