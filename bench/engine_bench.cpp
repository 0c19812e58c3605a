// Wallet engine timings: a wallet of 50,000 transactions and 10,000 unspent outputs in SQLite
// (load, balance, a 3-recipient send) next to a bare SELECT of the same rows, and coin
// selection at 1,000, 10,000 and 100,000 coins.
//
//   build/bench/bench/engine_bench [directory for the database]
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include "bench_wallet.h"
#include "btc/hash.h"
#include "engine/coin_selection.h"
#include "engine/persisted_wallet.h"
#include "engine/tx_builder.h"

using namespace tarnovell;
using namespace tarnovell::engine;
using Clock = std::chrono::steady_clock;

namespace {

BlockHash hash_of(std::uint32_t h) {
  BlockHash b;
  auto d = btc::sha256(btc::ByteSpan(reinterpret_cast<const std::uint8_t*>(&h), 4));
  b.bytes = d;
  return b;
}

double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

// 30,000 payments to the wallet and 20,000 spends of them to strangers, all confirmed.
void make_wallet(const std::string& path) {
  auto pw = open_persisted_wallet(path, bench::wallet_params());
  if (!pw) {
    std::fprintf(stderr, "open: %s\n", pw.error().what.c_str());
    std::exit(1);
  }
  WalletChangeSet c;
  for (std::uint32_t h = 1; h <= 1000; ++h) c.local_chain.blocks[h] = hash_of(h);
  std::vector<btc::Txid> funding;
  for (std::uint32_t i = 0; i < 30'000; ++i) {
    btc::Transaction tx;
    btc::OutPoint foreign;
    foreign.txid.bytes[0] = 0xee;
    std::memcpy(foreign.txid.bytes.data() + 1, &i, 4);
    tx.inputs.push_back({foreign, {}, 0xfffffffd, {btc::Bytes(72, 1), btc::Bytes(33, 2)}});
    tx.outputs.push_back({10'000 + i, bench::script_for(i % 2'000)});
    auto id = btc::txid(tx);
    funding.push_back(id);
    c.tx_graph.txs[id] = tx;
    std::uint32_t h = 1 + i % 900;
    c.tx_graph.anchors.insert({Anchor{{h, hash_of(h)}, 1'600'000'000 + h}, id});
  }
  for (std::uint32_t i = 0; i < 20'000; ++i) {
    btc::Transaction tx;
    tx.inputs.push_back({{funding[i], 0}, {}, 0xfffffffd, {btc::Bytes(72, 1), btc::Bytes(33, 2)}});
    tx.outputs.push_back({9'000, bench::script_for(0x7fff0000 + i)});
    auto id = btc::txid(tx);
    c.tx_graph.txs[id] = tx;
    std::uint32_t h = 901 + i % 99;
    c.tx_graph.anchors.insert({Anchor{{h, hash_of(h)}, 1'600'000'000 + h}, id});
  }
  if (auto r = pw->store.write(c); !r) {
    std::fprintf(stderr, "write: %s\n", r.error().what.c_str());
    std::exit(1);
  }
  // A wallet that ran keeps its revealed indexes and derived scripts: one load stores them.
  auto again = open_persisted_wallet(path, bench::wallet_params());
  if (!again || !again->persist()) {
    std::fprintf(stderr, "second open failed\n");
    std::exit(1);
  }
}

// Reads every row of every table, touching each column: the floor any load stands on.
double bare_select(const std::string& path) {
  auto t = Clock::now();
  sqlite3* db = nullptr;
  sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  const char* tables[] = {"wdb_wallet",
                          "wdb_wallet_locked_outpoints",
                          "wdb_blocks",
                          "wdb_txs",
                          "wdb_txouts",
                          "wdb_anchors",
                          "wdb_descriptor_last_revealed",
                          "wdb_descriptor_derived_spks"};
  std::size_t bytes = 0;
  for (const char* table : tables) {
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, (std::string("SELECT * FROM ") + table).c_str(), -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        sqlite3_column_blob(st, c);
        bytes += static_cast<std::size_t>(sqlite3_column_bytes(st, c));
      }
    }
    sqlite3_finalize(st);
  }
  sqlite3_close(db);
  if (bytes == 0) std::fprintf(stderr, "empty database?\n");
  return ms_since(t);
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
  make_wallet(path);

  // The best of three runs each: the machine may be busy with other work.
  double floor = 1e18, load = 1e18, balance_ms = 1e18, read = 1e18;
  std::optional<PersistedWallet> pw;
  Balance balance;
  for (int run = 0; run < 3; ++run) {
    floor = std::min(floor, bare_select(path));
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
