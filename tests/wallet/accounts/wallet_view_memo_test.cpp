#include "wallet/accounts/wallet_view_memo.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/persisted_wallet.h"
#include "wallet/account_wallet_fixture.h"
#include "wallet/view/wallet_view.h"
#include "wallet/view/wallet_view_json.h"

namespace tarnovell::wallet {
namespace {

using namespace tarnovell::wallet::testing;
using btc::OutPoint;

constexpr std::uint32_t kMemoFingerprint = 0xd34db33f;

std::shared_ptr<const std::string> kept_text(const AccountWallet& aw, const LabelStore& labels,
                                             const Account& shown) {
  return kept_wallet_view_text(aw, labels, shown, kMemoFingerprint);
}

// The main account over the counter-script wallet in its database file, opened as an unlock
// opens it.
AccountWallet opened_account(const TempDir& dir) {
  auto opened = engine::open_persisted_wallet(dir.file("wallet.sqlite"), wallet_params());
  EXPECT_TRUE(opened) << (opened ? "" : opened.error().what);
  return AccountWallet{std::move(opened->wallet),
                       std::make_shared<AccountStore>(std::move(opened->store)),
                       Account{"main", "Hauptkonto", kind::Main{}, ""}, 0, 0};
}

// The view of the account as a fresh unlock builds it: its database file opened anew, nothing
// kept from earlier views.
std::string rebuilt_view_text(const TempDir& dir, const LabelStore& labels, const Account& shown) {
  return wallet_view_text(build_wallet_view(opened_account(dir), labels, shown, kMemoFingerprint));
}

void save(AccountWallet& aw) {
  auto r = persist_wallet(aw);
  ASSERT_TRUE(r);
}

void apply(AccountWallet& aw, const engine::Update& u) {
  auto r = aw.wallet.apply_update(u);
  ASSERT_TRUE(r) << r.error().what;
}

engine::Update at_tip(std::vector<engine::BlockId> chain) {
  engine::Update u;
  u.chain = std::move(chain);
  return u;
}

void anchor(engine::Update& u, const btc::Transaction& tx, engine::BlockId b) {
  const auto id = btc::txid(tx);
  u.graph.txs[id] = tx;
  u.graph.anchors.insert({engine::Anchor{b, 1'600'000'000 + b.height}, id});
}

void seen_at(engine::Update& u, const btc::Transaction& tx, std::uint64_t t) {
  const auto id = btc::txid(tx);
  u.graph.txs[id] = tx;
  u.graph.last_seen[id] = t;
}

// One account through the steps a sync brings, a view after each step built on the views before
// it: each must equal the view of the same database opened afresh. A step that changes nothing
// the view shows is answered with the text kept from the step before.
TEST(WalletViewMemo, ViewAfterEachSyncStepEqualsAFreshOne) {
  TempDir dir;
  auto aw = opened_account(dir);
  reveal(aw, 30);
  LabelStore labels;
  Account shown = aw.account;

  const auto pay = funding_tx(1, {{50'000, ext(0)}, {20'000, ext(1)}});
  const auto other = funding_tx(2, {{9'000, ext(2)}});
  // Spends the second output of a parent the wallet does not hold yet: its fee and what it sends
  // are known only once the parent arrives.
  const auto parent = funding_tx(3, {{1'000, stranger()}, {30'000, ext(3)}});
  const auto child = make_tx({{btc::txid(parent), 1}}, {{29'000, stranger()}, {500, chg(0)}});
  const auto first = make_tx({{btc::txid(pay), 0}}, {{40'000, stranger()}, {9'000, chg(1)}});
  const auto replacement = make_tx({{btc::txid(pay), 0}}, {{40'000, stranger()}, {8'000, chg(1)}});
  // Pays a script past the derived ones as well as a derived one.
  const auto far = funding_tx(4, {{3'000, ext(4)}, {4'000, ext(90)}});

  struct Step {
    const char* name;
    std::function<void()> run;
    bool unchanged = false;
  };
  const std::vector<Step> steps = {
      {"a block with two payments",
       [&] {
         auto u = at_tip({genesis(), block(1), block(2)});
         anchor(u, pay, block(1));
         anchor(u, other, block(2));
         apply(aw, u);
       }},
      {"a child of a parent not yet held, in the mempool",
       [&] {
         engine::Update u;
         seen_at(u, child, 1'700'000'000);
         apply(aw, u);
       }},
      {"the parent arrives confirmed: the child's fee and its amount change",
       [&] {
         auto u = at_tip({genesis(), block(2), block(3)});
         anchor(u, parent, block(3));
         apply(aw, u);
       }},
      {"a new tip: every confirmation moves",
       [&] {
         apply(aw, at_tip({genesis(), block(3), block(4)}));
       }},
      {"a sync that brings nothing new",
       [&] {
         auto u = at_tip({genesis(), block(3), block(4)});
         anchor(u, parent, block(3));
         u.graph.last_seen[btc::txid(child)] = 1'700'000'000;
         apply(aw, u);
       },
       true},
      {"a spend in the mempool",
       [&] {
         engine::Update u;
         seen_at(u, first, 1'700'000'100);
         apply(aw, u);
       }},
      {"its replacement, seen later",
       [&] {
         engine::Update u;
         seen_at(u, replacement, 1'700'000'200);
         apply(aw, u);
       }},
      {"a label",
       [&] {
         labels.entries[{LabelKind::Tx, btc::txid(other).to_hex()}] = "Miete";
       }},
      {"a frozen coin",
       [&] {
         aw.wallet.lock_outpoint({btc::txid(pay), 1});
       }},
      {"the same coin frozen again",
       [&] {
         aw.wallet.lock_outpoint({btc::txid(pay), 1});
       },
       true},
      {"the account renamed", [&] { shown.name = "Urlaub"; }},
      {"a reorg takes block 2 (and 3, 4) away: the payment in it falls back to the mempool",
       [&] {
         engine::Update u =
             at_tip({genesis(), block(1), block(2, 1), block(3, 1), block(4, 1), block(5, 1)});
         u.graph.last_seen[btc::txid(other)] = 1'700'000'300;
         apply(aw, u);
       }},
      {"the replacement confirms in the new chain",
       [&] {
         auto u = at_tip({genesis(), block(5, 1), block(6, 1)});
         anchor(u, replacement, block(6, 1));
         apply(aw, u);
       }},
      {"a payment to a script past the derived ones",
       [&] {
         auto u = at_tip({genesis(), block(6, 1), block(7, 1)});
         anchor(u, far, block(7, 1));
         apply(aw, u);
       }},
      {"the account derives that script: what the payment brings grows",
       [&] { ASSERT_TRUE(aw.wallet.reveal_to(engine::Keychain::External, 90)); }},
  };

  // Held so that a text written anew can never take the address of the one before.
  auto before = kept_text(aw, labels, shown);
  for (const auto& step : steps) {
    step.run();
    save(aw);
    auto now = kept_text(aw, labels, shown);
    EXPECT_EQ(*now, rebuilt_view_text(dir, labels, shown)) << step.name;
    EXPECT_EQ(now == before, step.unchanged) << step.name;
    before = now;
  }
  // The steps reached what they name.
  const auto view = build_wallet_view(aw, labels, shown, kMemoFingerprint);
  auto row = [&](const btc::Transaction& tx) -> const TxRow* {
    for (const auto& r : view.txs)
      if (r.txid == btc::txid(tx).to_hex()) return &r;
    return nullptr;
  };
  ASSERT_TRUE(row(child) && row(replacement) && row(far) && row(other));
  EXPECT_EQ(row(child)->fee, 500u);
  EXPECT_EQ(row(child)->delta, -29'500);
  EXPECT_FALSE(row(first));
  EXPECT_EQ(row(replacement)->height, 6u);
  EXPECT_FALSE(row(other)->height);
  EXPECT_EQ(row(other)->label, "Miete");
  EXPECT_EQ(row(far)->delta, 7'000);
}

// The facts the memo keeps are those worked out anew.
// With no reply holding the last text any more, the next is written over it: the same text as a
// fresh build, not the old one with the new after it.
TEST(WalletViewMemo, ATextNoReplyHoldsIsWrittenOver) {
  TempDir dir;
  auto aw = opened_account(dir);
  reveal(aw, 5);
  LabelStore labels;
  const Account shown = aw.account;
  const std::string* first = kept_text(aw, labels, shown).get();
  auto u = at_tip({genesis(), block(1)});
  anchor(u, funding_tx(1, {{50'000, ext(0)}}), block(1));
  apply(aw, u);
  save(aw);
  const auto now = kept_text(aw, labels, shown);
  EXPECT_EQ(now.get(), first);
  EXPECT_EQ(*now, rebuilt_view_text(dir, labels, shown));
}

TEST(WalletViewMemo, KeptFactsEqualFreshOnes) {
  TempDir dir;
  auto aw = account_wallet(dir);
  reveal(aw, 5);
  const auto pay = funding_tx(1, {{50'000, ext(0)}});
  const auto spend = make_tx({{btc::txid(pay), 0}}, {{40'000, stranger()}, {9'000, chg(1)}});
  auto u = at_tip({genesis(), block(1)});
  anchor(u, pay, block(1));
  seen_at(u, spend, 1'700'000'000);
  apply(aw, u);
  WalletViewMemo memo;
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& c : aw.wallet.canonical().txs())
      EXPECT_EQ(memo.facts(aw.wallet, c), tx_facts(aw.wallet, *c.tx)) << pass;
  const auto facts = tx_facts(aw.wallet, spend);
  EXPECT_TRUE(facts.mine && facts.sends && facts.replaceable);
  EXPECT_EQ(facts.fee, 1'000u);
  EXPECT_EQ(facts.delta, -41'000);
}

}  // namespace
}  // namespace tarnovell::wallet
