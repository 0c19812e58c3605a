// Wallet engine timings: a wallet of 50,000 transactions and 10,000 unspent outputs in SQLite
// (load, balance, a 3-recipient send) next to a bare SELECT of the same rows, and coin
// selection at 1,000, 10,000 and 100,000 coins.
//
//   build/bench/bench/engine_bench [directory for the database]
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "bench_store.h"
#include "btc/hash.h"
#include "engine/coin_selection.h"
#include "engine/persisted_wallet.h"
#include "engine/tx_builder.h"

using namespace tarnovell;
using namespace tarnovell::engine;
using Clock = std::chrono::steady_clock;

namespace {

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

void selection_at(std::size_t n) {
  std::mt19937_64 rng(n);
  std::vector<CoinCandidate> coins;
  for (std::size_t i = 0; i < n; ++i) {
    CoinCandidate c;
    c.outpoint.vout = static_cast<std::uint32_t>(i);
    c.value = std::uniform_int_distribution<std::uint64_t>(1'000, 1'000'000)(rng);
    c.input_weight = 273;
    coins.push_back(c);
  }
  SelectionParams p;
  p.target = 5'000'000;
  p.fee_rate = 2'500;
  p.base_weight = 4 * 10 + 3 * 124 + 2;
  p.change_weight = 124;
  p.change_spend_weight = 273;
  p.min_change = 294;
  auto t = Clock::now();
  auto s = select_coins({}, coins, p, rng);
  std::printf(
      "coin selection, %6zu coins: %8.2f ms (%s, %zu inputs)\n", n, ms_since(t),
      s ? (s->algorithm == SelectionAlgorithm::BranchAndBound ? "branch-and-bound" : "random draw")
        : "failed",
      s ? s->chosen.size() : 0);
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path dir = argc > 1 ? argv[1] : std::filesystem::temp_directory_path();
  auto path = (dir / "tarnovell-bench-wallet.sqlite").string();
  std::filesystem::remove(path);
  bench::write_wallet(path, 30'000, 20'000);

  // The best of three runs each: the machine may be busy with other work.
  double floor = 1e18, load = 1e18, balance_ms = 1e18, read = 1e18;
  std::optional<PersistedWallet> pw;
  Balance balance;
  for (int run = 0; run < 3; ++run) {
    floor = std::min(floor, bench::bare_select_ms(path));
    {
      auto t0 = Clock::now();
      auto store = WalletStore::open(path);
      auto rows = store->load();
      read = std::min(read, ms_since(t0));
    }
    auto t = Clock::now();
    auto opened = open_persisted_wallet(path, bench::wallet_params());
    load = std::min(load, ms_since(t));
    if (!opened) return std::fprintf(stderr, "load: %s\n", opened.error().what.c_str()), 1;
    t = Clock::now();
    balance = opened->wallet.balance();
    balance_ms = std::min(balance_ms, ms_since(t));
    pw.emplace(std::move(*opened));
  }
  auto utxos = pw->wallet.list_unspent().size();
  auto t = Clock::now();
  TxRequest rq;
  rq.recipients = {{bench::script_for(0x7ffffff0), 100'000},
                   {bench::script_for(0x7ffffff1), 200'000},
                   {bench::script_for(0x7ffffff2), 300'000}};
  rq.fee_rate = 2'500;
  auto built = build_tx(pw->wallet, rq);
  auto send_ms = ms_since(t);

  std::printf("wallet: %zu transactions, %zu unspent, balance %llu sats\n",
              pw->wallet.tx_graph().txs().size(), utxos,
              static_cast<unsigned long long>(balance.total()));
  std::printf("bare SELECT of every row:   %8.2f ms\n", floor);
  std::printf("load (migrate, read, build): %8.2f ms  (%.1fx the SELECT)\n", load, load / floor);
  std::printf("  of which reading rows:    %8.2f ms\n", read);
  std::printf("balance (canonical view):   %8.2f ms\n", balance_ms);
  std::printf("3-recipient send:           %8.2f ms  (%s)\n", send_ms,
              built ? "built" : built.error().what.c_str());
  for (std::size_t n : {1'000u, 10'000u, 100'000u}) selection_at(n);
  std::filesystem::remove(path);
  return 0;
}
