// Full scan and sync over Electrum TCP, Electrum TLS and Esplora against the regtest chain
// server. What the wallet should hold comes from the server's own answers (its funding
// replies and transaction status), never from our scanning code.
#include <gtest/gtest.h>

#include <map>
#include <nlohmann/json.hpp>

#include "chain/fixture/wallet_on_chain.h"
#include "engine/scan_request.h"
#include "engine/wallet_fixture.h"
#include "net/account_scan.h"
#include "net/server_address.h"
#include "net/server_pins.h"
#include "support/temp_dir.h"

namespace tarnovell::net {
namespace {

// When the scans say they saw a transaction.
constexpr std::uint64_t kScanTestSeenUnix = 1'700'000'000;

using engine::testing::chg;
using engine::testing::ext;
using engine::testing::wallet_params;
using test::post;

struct Paid {
  std::string txid;
  std::uint64_t amount;
  bool confirmed;
};

class ScanTest : public test::ChainServerSuite {
 protected:
  static void SetUpTestSuite() {
    ChainServerSuite::SetUpTestSuite();
    pins_dir_ = new tarnovell::testing::TempDir();
    load_server_pins(pins_dir_->path());
    // 60 used addresses in many transactions over many blocks: receive indexes 0..14 and
    // 34..63 (the run of 19 unused ones between them is crossed) and change 0..14; receive index
    // 84 lies past the gap after 63 and must stay unseen.
    int paid = 0;
    auto pay_and_mine = [&](const btc::Script& s, std::uint64_t amount) {
      pay(s, amount, false);
      if (++paid % 8 == 0) post(*server_, "/mine", {{"blocks", 1}});
    };
    for (std::uint32_t i = 0; i < 64; ++i)
      if (i < 15 || i >= 34) pay_and_mine(ext(i), 10'000 + i);
    pay_and_mine(ext(7), 777);  // a second payment to one script
    pay_and_mine(ext(84), 8'400);
    for (std::uint32_t i = 0; i < 15; ++i) pay_and_mine(chg(i), 20'000 + i);
    post(*server_, "/mine", {{"blocks", 2}});
    pay(ext(3), 3'333, false);  // waits in the mempool
  }
  static void TearDownTestSuite() {
    delete pins_dir_;
    ChainServerSuite::TearDownTestSuite();
  }

  static void pay(const btc::Script& s, std::uint64_t amount, bool confirm) {
    auto f = post(*server_, "/fund",
                  {{"script", btc::to_hex(s.bytes)}, {"amount", amount}, {"confirm", confirm}});
    paid_[btc::to_hex(s.bytes)].push_back({f["txid"].get<std::string>(), amount, confirm});
  }

  // The server's view of a transaction: its height, or -1 while unconfirmed.
  static std::int64_t server_height(const std::string& txid) {
    auto st = nlohmann::json::parse(server_->esplora("GET", "/tx/" + txid + "/status")->body);
    return st["confirmed"].get<bool>() ? st["block_height"].get<std::int64_t>() : -1;
  }

  static engine::Wallet fresh_wallet() {
    auto w = engine::Wallet::create(wallet_params());
    EXPECT_TRUE(w);
    return std::move(*w);
  }

  // The scan's wallet agrees with the server on every payment inside the gap.
  static void expect_matches_server(const engine::Wallet& w) {
    std::uint64_t confirmed = 0, pending = 0;
    std::set<std::string> expected;
    for (const auto& [script, list] : paid_) {
      if (script == btc::to_hex(ext(84).bytes)) continue;
      for (const auto& p : list) {
        expected.insert(p.txid);
        (server_height(p.txid) >= 0 ? confirmed : pending) += p.amount;
      }
    }
    std::set<std::string> got;
    for (const auto& c : w.canonical().txs()) {
      const std::string id = c.txid.to_hex();
      got.insert(id);
      const std::int64_t h =
          c.position.anchor ? std::int64_t(c.position.anchor->block.height) : std::int64_t(-1);
      EXPECT_EQ(h, server_height(id)) << id;
      // The previous outputs came along: the fee is the server's.
      auto tx = nlohmann::json::parse(server_->esplora("GET", "/tx/" + id)->body);
      EXPECT_EQ(w.calculate_fee(*c.tx), tx["fee"].get<std::uint64_t>()) << id;
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(w.balance().confirmed, confirmed);
    EXPECT_EQ(w.balance().untrusted_pending + w.balance().trusted_pending, pending);
    auto status = nlohmann::json::parse(server_->control("GET", "/status")->body);
    EXPECT_EQ(w.tip().height, status["height"].get<std::uint32_t>());
    EXPECT_EQ(w.index().last_revealed(engine::Keychain::External), 63u);
    EXPECT_EQ(w.index().last_revealed(engine::Keychain::Internal), 14u);
  }

  static std::vector<std::string> urls() {
    return {server_->electrum_url(), server_->electrum_tls_url(), server_->esplora_url()};
  }

  static inline std::map<std::string, std::vector<Paid>> paid_;
  static inline tarnovell::testing::TempDir* pins_dir_ = nullptr;
  TorSlot tor_;
};

TEST_F(ScanTest, FullScanOverEachProtocolMatchesTheServer) {
  for (const auto& url : urls()) {
    SCOPED_TRACE(url);
    auto w = fresh_wallet();
    auto u = full_scan_account(url, tor_, engine::full_scan_request(w), kScanTestSeenUnix);
    ASSERT_TRUE(u) << u.error().display();
    auto applied = w.apply_update(*u);
    ASSERT_TRUE(applied) << applied.error().what;
    expect_matches_server(w);
  }
}

TEST_F(ScanTest, SyncAfterANewBlockConfirmsThePendingPayment) {
  for (const auto& url : urls()) {
    SCOPED_TRACE(url);
    auto w = fresh_wallet();
    auto u = full_scan_account(url, tor_, engine::full_scan_request(w), kScanTestSeenUnix);
    ASSERT_TRUE(u) << u.error().display();
    ASSERT_TRUE(w.apply_update(*u));
    pay(ext(1), 1'111, false);
    post(*server_, "/mine", {{"blocks", 1}});
    auto lookup = [&](const btc::OutPoint& op) { return w.tx_graph().get_txout(op); };
    auto s =
        sync_account(url, tor_, engine::sync_request(w), known_txs(w), lookup, kScanTestSeenUnix);
    ASSERT_TRUE(s) << s.error().display();
    EXPECT_EQ(s->graph.txs.size(), 1u) << "only the new transaction";
    ASSERT_TRUE(w.apply_update(*s));
    expect_matches_server(w);
  }
}

}  // namespace
}  // namespace tarnovell::net
