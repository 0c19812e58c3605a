#include "wallet/view/wallet_view.h"

#include <gtest/gtest.h>

#include "base/json.h"
#include "wallet/account_wallet_fixture.h"
#include "wallet/view/wallet_view_json.h"

namespace tarnovell::wallet {
namespace {

using namespace tarnovell::wallet::testing;
using btc::OutPoint;
using btc::TxOut;
using wallet::AccountWallet;
using wallet::LabelStore;
using wallet::Role;
namespace kind = wallet::kind;

constexpr std::uint32_t kFingerprint = 0xd34db33f;

WalletView view_of(const AccountWallet& aw, const LabelStore& labels = {}) {
  return build_wallet_view(aw, labels, aw.account, kFingerprint);
}

TEST(WalletView, EmptyInheritanceAccountWrittenInKeyOrder) {
  TempDir dir;
  auto aw = account_wallet(dir);
  aw.account = {"0123456789ab", "Erbe", kind::Inheritance{4320, Role::Heir}, "wsh(x)#y"};
  // The session's record wins: a renamed account shows its new name.
  auto shown = aw.account;
  shown.name = "Für Anna";
  auto view = build_wallet_view(aw, {}, shown, kFingerprint);

  EXPECT_EQ(wallet_view_text(view),
            R"({"network":"regtest","fingerprint":"d34db33f","tip_height":0,)"
            R"("account":{"id":"0123456789ab","name":"Für Anna",)"
            R"("kind":{"type":"inheritance","blocks":4320,"role":"heir"},"descriptor":"wsh(x)#y"},)"
            R"("balance":{"spendable":0,"confirmed":0,"incoming":0,"frozen":0,"total":0},)"
            R"("txs":[],"utxos":[],)"
            R"("timelock":{"blocks":4320,"role":"heir","opens_at":null,"blocks_left":null,)"
            R"("heir_spendable":0},"vault":null})");
}

TEST(WalletView, HeirTimelockOpensAtHeightPlusBlocks) {
  struct Case {
    std::uint32_t tip;
    std::int64_t blocks_left;
    std::uint64_t heir_spendable;
  };
  for (const Case& c : {Case{4418, 1, 0}, Case{4419, 0, 10'000}, Case{5000, -581, 12'000}}) {
    TempDir dir;
    auto aw = account_wallet(dir);
    reveal(aw);
    aw.account.kind = kind::Inheritance{4320, Role::Owner};
    auto coins = funding_tx(1, {{10'000, ext(0)}, {7'000, ext(1)}});
    auto later = funding_tx(2, {{2'000, ext(2)}});
    confirm_at(aw, {{coins, 100}, {later, 200}}, c.tip);
    // Frozen coins never count for the heir.
    aw.wallet.lock_outpoint({btc::txid(coins), 1});

    auto view = view_of(aw);
    ASSERT_TRUE(view.timelock);
    EXPECT_EQ(view.timelock->opens_at, 4420u) << c.tip;
    EXPECT_EQ(view.timelock->blocks_left, c.blocks_left) << c.tip;
    EXPECT_EQ(view.timelock->heir_spendable, c.heir_spendable) << c.tip;
    EXPECT_EQ(view.timelock->role, Role::Owner);
    ASSERT_EQ(view.utxos.size(), 3u);
    EXPECT_EQ(view.utxos[0].heir_from, 4420u);
    EXPECT_EQ(view.utxos[2].heir_from, 4520u);
    EXPECT_FALSE(view.vault);
  }
}

// Confirmed, frozen, change and untrusted coins in one account: what each balance counts.
TEST(WalletView, BalancesCoinOrderAndFrozenCoins) {
  TempDir dir;
  auto aw = account_wallet(dir);
  reveal(aw);
  aw.account.kind = kind::Inheritance{4320, Role::Heir};
  auto funding = funding_tx(1, {{10'000, ext(0)}, {7'000, ext(1)}, {5'000, ext(2)}});
  confirm_at(aw, {{funding, 100}}, 4419);
  auto f = btc::txid(funding);
  // A send with change, and an incoming payment; both unconfirmed.
  auto send = make_tx({{f, 2}}, {{3'000, stranger()}, {1'500, chg(0)}});
  seen(aw.wallet, send, 1'000);
  auto incoming = funding_tx(2, {{3'000, ext(3)}});
  seen(aw.wallet, incoming, 1'100);
  aw.wallet.lock_outpoint({f, 1});                    // confirmed
  aw.wallet.lock_outpoint({btc::txid(send), 1});      // unconfirmed change
  aw.wallet.lock_outpoint({btc::txid(incoming), 0});  // unconfirmed, external, untrusted

  auto view = view_of(aw);
  EXPECT_EQ(view.balance, (BalanceView{10'000, 17'000, 3'000, 11'500, 21'500}));
  std::vector<std::uint64_t> values;
  for (const auto& c : view.utxos) values.push_back(c.value);
  EXPECT_EQ(values, (std::vector<std::uint64_t>{10'000, 7'000, 3'000, 1'500}));
  EXPECT_EQ(view.utxos[1].confirmations, 4320u);
  EXPECT_EQ(view.utxos[2].heir_from, std::nullopt);
  ASSERT_TRUE(view.timelock);
  EXPECT_EQ(view.timelock->heir_spendable, 10'000u);
  EXPECT_EQ(view.timelock->blocks_left, 0);
}

TEST(WalletView, CoinRowWrittenInKeyOrder) {
  wallet::CoinRow row{"ab:1", 5'000, "bcrt1q", 3, true, false, std::nullopt, 4420};
  EXPECT_EQ(coin_row_text(row),
            R"({"outpoint":"ab:1","value":5000,"address":"bcrt1q","confirmations":3,)"
            R"("change":true,"frozen":false,"label":null,"heir_from":4420})");
}

TEST(WalletView, TransactionRows) {
  TempDir dir;
  auto aw = account_wallet(dir);
  reveal(aw);
  auto at800 = funding_tx(1, {{50'000, ext(0)}, {40'000, ext(1)}});
  auto at900 = funding_tx(2, {{30'000, ext(2)}});
  // With another's transaction that touches none of the account's coins.
  confirm_at(aw, {{at800, 800}, {at900, 900}, {funding_tx(4, {{1'000, stranger()}}), 850}}, 905);
  auto a = btc::txid(at800);
  // 1 input, 2 P2WPKH outputs: 113 bytes, weight 452.
  auto bumpable = make_tx({{a, 0}}, {{45'000, stranger()}, {4'500, chg(0)}});
  auto final_seq = make_tx({{a, 1}}, {{39'000, stranger()}, {500, chg(1)}});
  final_seq.inputs[0].sequence = 0xFFFFFFFE;
  auto incoming = funding_tx(3, {{20'000, ext(3)}});
  seen(aw.wallet, incoming, 1'000);
  seen(aw.wallet, bumpable, 2'000);
  seen(aw.wallet, final_seq, 1'500);
  LabelStore labels;
  labels.entries[{wallet::LabelKind::Tx, a.to_hex()}] = "Lohn";

  auto rows = view_of(aw, labels).txs;
  ASSERT_EQ(rows.size(), 5u);
  const TxRow& send = rows[0];
  EXPECT_EQ(send.txid, btc::txid(bumpable).to_hex());
  EXPECT_EQ(send.delta, -45'500);
  EXPECT_EQ(send.fee, 500u);
  EXPECT_EQ(send.fee_rate, 4.424);  // ⌊500 000 / 452⌋ / 250
  EXPECT_EQ(send.time, 2'000u);
  EXPECT_TRUE(send.can_bump);
  EXPECT_EQ(rows[1].txid, btc::txid(final_seq).to_hex());
  EXPECT_FALSE(rows[1].can_bump);  // no input signals replaceability
  EXPECT_EQ(rows[2].txid, btc::txid(incoming).to_hex());
  EXPECT_FALSE(rows[2].can_bump);  // nothing of the account's spent
  EXPECT_EQ(rows[2].fee, std::nullopt);
  EXPECT_EQ(rows[2].fee_rate, std::nullopt);
  EXPECT_EQ(rows[2].confirmations, 0u);
  EXPECT_EQ(rows[2].height, std::nullopt);

  EXPECT_EQ(rows[3].txid, btc::txid(at900).to_hex());
  EXPECT_EQ(rows[3].confirmations, 6u);
  EXPECT_EQ(rows[3].time, 1'600'000'900u);
  EXPECT_FALSE(rows[3].can_bump);
  EXPECT_EQ(rows[4].height, 800u);
  EXPECT_EQ(rows[4].delta, 90'000);
  EXPECT_EQ(rows[4].label, "Lohn");
  EXPECT_EQ(tx_row_text(send),
            R"({"txid":")" + send.txid +
                R"(","delta":-45500,"fee":500,"fee_rate":4.424,"height":null,"time":2000,)"
                R"("confirmations":0,"can_bump":true,"label":null})");
}

TEST(WalletView, RowOrderKeepsTiesInEngineOrder) {
  auto unconfirmed = [](std::string id, std::optional<std::uint64_t> time) {
    TxRow r;
    r.txid = std::move(id);
    r.time = time;
    return r;
  };
  auto confirmed = [](std::string id, std::uint32_t height) {
    TxRow r;
    r.txid = std::move(id);
    r.height = height;
    r.time = 1'600'000'000 + height;
    r.confirmations = 1;
    return r;
  };
  std::vector<TxRow> rows = {
      confirmed("c800", 800),       unconfirmed("never", std::nullopt),  confirmed("c900", 900),
      unconfirmed("t1000", 1'000),  unconfirmed("never2", std::nullopt), confirmed("c900b", 900),
      unconfirmed("t1000b", 1'000), unconfirmed("t2000", 2'000)};
  sort_tx_rows(rows);
  std::vector<std::string> ids;
  for (const auto& r : rows) ids.push_back(r.txid);
  EXPECT_EQ(ids, (std::vector<std::string>{"t2000", "t1000", "t1000b", "never", "never2", "c900",
                                           "c900b", "c800"}));
}

// The rows are made one after another into the same objects: a labelled, frozen, fee-paying or
// bumpable row leaves nothing behind in the next.
TEST(WalletView, EachRowHoldsOnlyItsOwnFigures) {
  TempDir dir;
  auto aw = account_wallet(dir);
  reveal(aw);
  auto funding = funding_tx(1, {{50'000, ext(0)}, {40'000, ext(1)}, {30'000, ext(2)}});
  confirm_at(aw, {{funding, 800}}, 805);
  const auto f = btc::txid(funding);
  auto send = make_tx({{f, 2}}, {{25'000, stranger()}, {4'000, chg(0)}});
  seen(aw.wallet, send, 2'000);
  auto incoming = funding_tx(2, {{20'000, ext(3)}});
  seen(aw.wallet, incoming, 1'000);
  aw.wallet.lock_outpoint({f, 0});
  LabelStore labels;
  labels.entries[{LabelKind::Tx, btc::txid(send).to_hex()}] = "Miete";
  labels.entries[{LabelKind::Output, outpoint_text({f, 0})}] = "Sparen";

  auto view = view_of(aw, labels);
  ASSERT_EQ(view.txs.size(), 3u);
  EXPECT_EQ(view.txs[0].label, "Miete");
  EXPECT_TRUE(view.txs[0].can_bump);
  EXPECT_EQ(view.txs[0].fee, 1'000u);
  const TxRow& after = view.txs[1];  // the incoming payment
  EXPECT_EQ(after.txid, btc::txid(incoming).to_hex());
  EXPECT_EQ(after.label, std::nullopt);
  EXPECT_FALSE(after.can_bump);
  EXPECT_EQ(after.fee, std::nullopt);
  EXPECT_EQ(after.fee_rate, std::nullopt);
  EXPECT_EQ(view.txs[2].height, 800u);
  EXPECT_EQ(view.txs[2].confirmations, 6u);

  // Each coin row as it is made on its own, largest first.
  auto alone = utxo_rows(aw, labels, std::nullopt);
  std::stable_sort(alone.begin(), alone.end(),
                   [](const CoinRow& a, const CoinRow& b) { return a.value > b.value; });
  EXPECT_EQ(view.utxos, alone);
  ASSERT_EQ(view.utxos.size(), 4u);
  EXPECT_EQ(view.utxos[0].label, "Sparen");
  EXPECT_TRUE(view.utxos[0].frozen);
  EXPECT_EQ(view.utxos[1].label, std::nullopt);
  EXPECT_FALSE(view.utxos[1].frozen);
}

TEST(WalletView, ConfirmationsAboveTheTipAreOne) {
  EXPECT_EQ(wallet::confirmations(901, 900), 1u);
  EXPECT_EQ(wallet::confirmations(900, 900), 1u);
  EXPECT_EQ(wallet::confirmations(800, 900), 101u);
  EXPECT_EQ(wallet::confirmations(std::nullopt, 900), 0u);
}

TEST(WalletView, VaultPaths) {
  TempDir dir;
  auto aw = account_wallet(dir);
  reveal(aw);
  aw.account.kind = kind::Vault{3, {{2, {0, 1, 2}, 0}, {1, {0}, 4320}}, 2};
  auto early = funding_tx(1, {{10'000, ext(0)}});
  auto late = funding_tx(2, {{5'000, ext(1)}, {4'000, ext(2)}});
  confirm_at(aw, {{early, 100}, {late, 200}}, 4419);
  aw.wallet.lock_outpoint({btc::txid(late), 1});
  seen(aw.wallet, funding_tx(3, {{1'000, ext(3)}}), 1'000);  // never counts for a path

  auto view = view_of(aw);
  EXPECT_FALSE(view.timelock);
  ASSERT_TRUE(view.vault);
  EXPECT_EQ(json_compact(vault_view_json(*view.vault)),
            R"({"keys":3,"paths":[)"
            R"({"threshold":2,"keys":3,"blocks":0,"mine":true,"opens_at":100,"blocks_left":-4320,)"
            R"("spendable":15000},)"
            R"({"threshold":1,"keys":1,"blocks":4320,"mine":false,"opens_at":4420,"blocks_left":0,)"
            R"("spendable":10000}]})");
}

TEST(WalletView, VaultWithoutConfirmedCoins) {
  TempDir dir;
  auto aw = account_wallet(dir);
  reveal(aw);
  aw.account.kind = kind::Vault{2, {{1, {0, 1}, 0}}, 0};
  seen(aw.wallet, funding_tx(1, {{1'000, ext(0)}}), 1'000);
  auto view = view_of(aw);
  ASSERT_TRUE(view.vault);
  ASSERT_EQ(view.vault->paths.size(), 1u);
  EXPECT_EQ(view.vault->paths[0], (VaultPathView{1, 2, 0, true, std::nullopt, std::nullopt, 0}));
}

}  // namespace
}  // namespace tarnovell::wallet
