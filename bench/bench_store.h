// The synthetic wallet of the benchmarks written to its SQLite file, and the floor any reading of
// it stands on: a bare SELECT of every row.
#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_wallet.h"
#include "btc/hash.h"
#include "engine/persisted_wallet.h"

namespace tarnovell::bench {

inline engine::BlockHash block_hash_of(std::uint32_t h) {
  engine::BlockHash b;
  b.bytes = btc::sha256(btc::ByteSpan(reinterpret_cast<const std::uint8_t*>(&h), 4));
  return b;
}

// `payments` payments to the wallet's first 2,000 receive scripts and `spends` spends of the
// first of them to strangers, all confirmed in 1,000 blocks (the spends in the last hundred).
inline void write_wallet(const std::string& path, std::uint32_t payments, std::uint32_t spends) {
  using namespace engine;
  auto pw = open_persisted_wallet(path, wallet_params());
  if (!pw) {
    std::fprintf(stderr, "open: %s\n", pw.error().what.c_str());
    std::exit(1);
  }
  WalletChangeSet c;
  for (std::uint32_t h = 1; h <= 1000; ++h) c.local_chain.blocks[h] = block_hash_of(h);
  std::vector<btc::Txid> funding;
  for (std::uint32_t i = 0; i < payments; ++i) {
    btc::Transaction tx;
    btc::OutPoint foreign;
    foreign.txid.bytes[0] = 0xee;
    std::memcpy(foreign.txid.bytes.data() + 1, &i, 4);
    tx.inputs.push_back({foreign, {}, 0xfffffffd, {btc::Bytes(72, 1), btc::Bytes(33, 2)}});
    tx.outputs.push_back({10'000 + i, script_for(i % 2'000)});
    auto id = btc::txid(tx);
    funding.push_back(id);
    c.tx_graph.txs[id] = tx;
    std::uint32_t h = 1 + i % 900;
    c.tx_graph.anchors.insert({Anchor{{h, block_hash_of(h)}, 1'600'000'000 + h}, id});
  }
  for (std::uint32_t i = 0; i < spends && i < payments; ++i) {
    btc::Transaction tx;
    tx.inputs.push_back({{funding[i], 0}, {}, 0xfffffffd, {btc::Bytes(72, 1), btc::Bytes(33, 2)}});
    tx.outputs.push_back({9'000, script_for(0x7fff0000 + i)});
    auto id = btc::txid(tx);
    c.tx_graph.txs[id] = tx;
    std::uint32_t h = 901 + i % 99;
    c.tx_graph.anchors.insert({Anchor{{h, block_hash_of(h)}, 1'600'000'000 + h}, id});
  }
  if (auto r = pw->store.write(c); !r) {
    std::fprintf(stderr, "write: %s\n", r.error().what.c_str());
    std::exit(1);
  }
  // A wallet that ran keeps its revealed indexes and derived scripts: one load stores them.
  auto again = open_persisted_wallet(path, wallet_params());
  if (!again || !again->persist()) {
    std::fprintf(stderr, "second open failed\n");
    std::exit(1);
  }
}

// Reads every row of every table, touching each column, in milliseconds.
inline double bare_select_ms(const std::string& path) {
  const auto t = std::chrono::steady_clock::now();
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
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

}  // namespace tarnovell::bench
