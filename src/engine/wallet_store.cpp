#include "engine/wallet_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <utility>

#include "base/file_read.h"
#include "base/ranked_mutex.h"
#include "engine/sqlite_statement.h"
#include "engine/txid_check.h"
#include "engine/wallet_migrations.h"

namespace tarnovell::engine {

namespace {

bool fits_u32(std::int64_t v) {
  return v >= 0 && v <= std::numeric_limits<std::uint32_t>::max();
}

Error corrupt(std::string_view table) {
  return Error{ErrorKind::Database, "invalid row in " + std::string(table)};
}

EngineResult<void> read_wallet(sqlite3* db, WalletChangeSet& out) {
  Statement st(db, "SELECT descriptor, change_descriptor, network FROM wdb_wallet WHERE id = 0");
  if (st.prepared() != SQLITE_OK) return unexpected(db_error("read wdb_wallet", st.prepared()));
  int rc = st.step();
  if (rc == SQLITE_ROW) {
    if (!st.is_null(0)) out.descriptor = st.column_text(0);
    if (!st.is_null(1)) out.change_descriptor = st.column_text(1);
    if (!st.is_null(2)) {
      auto n = btc::parse_network(st.column_text(2));
      if (!n) return unexpected(corrupt("wdb_wallet"));
      out.network = *n;
    }
  } else if (rc != SQLITE_DONE) {
    return unexpected(db_error("read wdb_wallet", rc));
  }

  Statement lk(db, "SELECT txid, vout FROM wdb_wallet_locked_outpoints");
  while ((rc = lk.step()) == SQLITE_ROW) {
    auto txid = btc::Txid::from_hex(lk.column_view(0));
    auto vout = lk.column_int(1);
    if (!txid || !fits_u32(vout)) return unexpected(corrupt("wdb_wallet_locked_outpoints"));
    out.locked_outpoints[{*txid, static_cast<std::uint32_t>(vout)}] = true;
  }
  if (rc != SQLITE_DONE) return unexpected(db_error("read locked outpoints", rc));
  return {};
}

EngineResult<void> read_chain(sqlite3* db, WalletChangeSet& out) {
  Statement st(db, "SELECT block_height, block_hash FROM wdb_blocks");
  int rc;
  while ((rc = st.step()) == SQLITE_ROW) {
    auto height = st.column_int(0);
    auto hash = BlockHash::from_hex(st.column_view(1));
    if (!fits_u32(height) || !hash) return unexpected(corrupt("wdb_blocks"));
    out.local_chain.blocks.insert_or_assign(out.local_chain.blocks.end(),
                                            static_cast<std::uint32_t>(height), *hash);
  }
  if (rc != SQLITE_DONE) return unexpected(db_error("read wdb_blocks", rc));
  return {};
}

// Rows come back in insertion order, which for rows written in one changeset is key order:
// inserting at the end hint then costs one comparison instead of a walk down the tree.
EngineResult<void> read_graph(sqlite3* db, WalletChangeSet& out) {
  auto& g = out.tx_graph;
  Statement txs(db, "SELECT txid, raw_tx, first_seen, last_seen, last_evicted FROM wdb_txs");
  int rc;
  while ((rc = txs.step()) == SQLITE_ROW) {
    auto txid = btc::Txid::from_hex(txs.column_view(0));
    if (!txid) return unexpected(corrupt("wdb_txs"));
    if (!txs.is_null(1)) {
      auto tx = btc::parse_transaction(txs.column_span(1));
      if (!tx) return unexpected(corrupt("wdb_txs"));
      g.txs.emplace_hint(g.txs.end(), *txid, std::move(*tx));
    }
    std::map<btc::Txid, std::uint64_t>* times[] = {&g.first_seen, &g.last_seen, &g.last_evicted};
    for (int c = 0; c < 3; ++c) {
      if (txs.is_null(2 + c)) continue;
      auto t = txs.column_int(2 + c);
      if (t < 0) return unexpected(corrupt("wdb_txs"));
      times[c]->insert_or_assign(times[c]->end(), *txid, static_cast<std::uint64_t>(t));
    }
  }
  if (rc != SQLITE_DONE) return unexpected(db_error("read wdb_txs", rc));
  // Hashed while the other tables are read; g.txs stays as it is from here on.
  TxidCheck txids(g.txs);

  Statement outs(db, "SELECT txid, vout, value, script FROM wdb_txouts");
  while ((rc = outs.step()) == SQLITE_ROW) {
    auto txid = btc::Txid::from_hex(outs.column_view(0));
    auto vout = outs.column_int(1);
    auto value = outs.column_int(2);
    if (!txid || !fits_u32(vout) || value < 0 || static_cast<std::uint64_t>(value) > btc::kMaxMoney)
      return unexpected(corrupt("wdb_txouts"));
    g.txouts.insert_or_assign(
        g.txouts.end(), btc::OutPoint{*txid, static_cast<std::uint32_t>(vout)},
        btc::TxOut{static_cast<std::uint64_t>(value), btc::Script{outs.column_blob(3)}});
  }
  if (rc != SQLITE_DONE) return unexpected(db_error("read wdb_txouts", rc));

  Statement anc(db, "SELECT txid, block_height, block_hash, confirmation_time FROM wdb_anchors");
  while ((rc = anc.step()) == SQLITE_ROW) {
    auto txid = btc::Txid::from_hex(anc.column_view(0));
    auto height = anc.column_int(1);
    auto hash = BlockHash::from_hex(anc.column_view(2));
    if (!txid || !fits_u32(height) || !hash) return unexpected(corrupt("wdb_anchors"));
    // -1 marks a time an old anchor did not carry.
    auto time = anc.column_int(3);
    Anchor a{{static_cast<std::uint32_t>(height), *hash},
             time < 0 ? 0 : static_cast<std::uint64_t>(time)};
    g.anchors.emplace_hint(g.anchors.end(), a, *txid);
  }
  if (rc != SQLITE_DONE) return unexpected(db_error("read wdb_anchors", rc));
  if (!txids.ok()) return unexpected(corrupt("wdb_txs"));
  return {};
}

EngineResult<void> read_indexer(sqlite3* db, WalletChangeSet& out) {
  Statement rev(db, "SELECT descriptor_id, last_revealed FROM wdb_descriptor_last_revealed");
  int rc;
  while ((rc = rev.step()) == SQLITE_ROW) {
    auto index = rev.column_int(1);
    if (!fits_u32(index)) return unexpected(corrupt("wdb_descriptor_last_revealed"));
    out.indexer.last_revealed[rev.column_text(0)] = static_cast<std::uint32_t>(index);
  }
  if (rc != SQLITE_DONE) return unexpected(db_error("read last revealed", rc));

  Statement spk(db, "SELECT descriptor_id, spk_index, spk FROM wdb_descriptor_derived_spks");
  while ((rc = spk.step()) == SQLITE_ROW) {
    auto index = spk.column_int(1);
    if (!fits_u32(index)) return unexpected(corrupt("wdb_descriptor_derived_spks"));
    out.indexer.derived_spks.insert_or_assign(
        out.indexer.derived_spks.end(),
        std::pair{spk.column_text(0), static_cast<std::uint32_t>(index)},
        btc::Script{spk.column_blob(2)});
  }
  if (rc != SQLITE_DONE) return unexpected(db_error("read derived spks", rc));
  return {};
}

EngineResult<void> check(int rc, std::string_view doing) {
  if (rc != SQLITE_OK) return unexpected(db_error(doing, rc));
  return {};
}

EngineResult<void> write_wallet(sqlite3* db, const WalletChangeSet& c) {
  if (c.descriptor || c.change_descriptor || c.network) {
    auto rc = exec(db,
                   "INSERT INTO wdb_wallet (id, descriptor, change_descriptor, network) "
                   "VALUES (0, NULL, NULL, NULL) ON CONFLICT (id) DO NOTHING");
    if (auto r = check(rc, "write wdb_wallet"); !r) return r;
    const std::pair<const char*, std::optional<std::string>> fields[] = {
        {"UPDATE wdb_wallet SET descriptor = ?1 WHERE id = 0 AND descriptor IS NULL", c.descriptor},
        {"UPDATE wdb_wallet SET change_descriptor = ?1 WHERE id = 0 AND change_descriptor IS NULL",
         c.change_descriptor},
        {"UPDATE wdb_wallet SET network = ?1 WHERE id = 0 AND network IS NULL",
         c.network ? std::optional<std::string>(std::string(btc::network_name(*c.network)))
                   : std::nullopt},
    };
    for (const auto& [sql, value] : fields) {
      if (!value) continue;
      Statement st(db, sql);
      st.text(1, *value);
      if (auto r = check(st.run(), "write wdb_wallet"); !r) return r;
    }
  }
  Statement ins(db,
                "INSERT OR IGNORE INTO wdb_wallet_locked_outpoints (txid, vout) VALUES (?1, ?2)");
  Statement del(db, "DELETE FROM wdb_wallet_locked_outpoints WHERE txid = ?1 AND vout = ?2");
  for (const auto& [op, locked] : c.locked_outpoints) {
    Statement& st = locked ? ins : del;
    st.text(1, op.txid.to_hex());
    st.integer(2, op.vout);
    if (auto r = check(st.run(), "write locked outpoints"); !r) return r;
  }
  return {};
}

EngineResult<void> write_chain(sqlite3* db, const LocalChainChangeSet& c) {
  Statement put(db, "INSERT OR REPLACE INTO wdb_blocks (block_height, block_hash) VALUES (?1, ?2)");
  Statement del(db, "DELETE FROM wdb_blocks WHERE block_height = ?1");
  for (const auto& [height, hash] : c.blocks) {
    Statement& st = hash ? put : del;
    st.integer(1, height);
    if (hash) st.text(2, hash->to_hex());
    if (auto r = check(st.run(), "write wdb_blocks"); !r) return r;
  }
  return {};
}

EngineResult<void> write_graph(sqlite3* db, const TxGraphChangeSet& c) {
  Statement raw(db,
                "INSERT INTO wdb_txs (txid, raw_tx) VALUES (?1, ?2) "
                "ON CONFLICT (txid) DO UPDATE SET raw_tx = excluded.raw_tx");
  for (const auto& [txid, tx] : c.txs) {
    raw.text(1, txid.to_hex());
    raw.blob(2, btc::serialize(tx));
    if (auto r = check(raw.run(), "write wdb_txs"); !r) return r;
  }
  const std::pair<const char*, const std::map<btc::Txid, std::uint64_t>*> times[] = {
      {"INSERT INTO wdb_txs (txid, first_seen) VALUES (?1, ?2) "
       "ON CONFLICT (txid) DO UPDATE SET first_seen = excluded.first_seen",
       &c.first_seen},
      {"INSERT INTO wdb_txs (txid, last_seen) VALUES (?1, ?2) "
       "ON CONFLICT (txid) DO UPDATE SET last_seen = excluded.last_seen",
       &c.last_seen},
      {"INSERT INTO wdb_txs (txid, last_evicted) VALUES (?1, ?2) "
       "ON CONFLICT (txid) DO UPDATE SET last_evicted = excluded.last_evicted",
       &c.last_evicted},
  };
  for (const auto& [sql, map] : times) {
    Statement st(db, sql);
    for (const auto& [txid, t] : *map) {
      st.text(1, txid.to_hex());
      st.integer(2, static_cast<std::int64_t>(std::min<std::uint64_t>(
                        t, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))));
      if (auto r = check(st.run(), "write wdb_txs"); !r) return r;
    }
  }
  Statement out(db,
                "INSERT OR REPLACE INTO wdb_txouts (txid, vout, value, script) "
                "VALUES (?1, ?2, ?3, ?4)");
  for (const auto& [op, txout] : c.txouts) {
    out.text(1, op.txid.to_hex());
    out.integer(2, op.vout);
    out.integer(3, static_cast<std::int64_t>(txout.value));
    out.blob(4, txout.script_pubkey.bytes);
    if (auto r = check(out.run(), "write wdb_txouts"); !r) return r;
  }
  Statement anc(db,
                "INSERT OR REPLACE INTO wdb_anchors "
                "(txid, block_height, block_hash, confirmation_time) VALUES (?1, ?2, ?3, ?4)");
  for (const auto& [anchor, txid] : c.anchors) {
    anc.text(1, txid.to_hex());
    anc.integer(2, anchor.block.height);
    anc.text(3, anchor.block.hash.to_hex());
    anc.integer(4, static_cast<std::int64_t>(anchor.confirmation_time));
    if (auto r = check(anc.run(), "write wdb_anchors"); !r) return r;
  }
  return {};
}

EngineResult<void> write_indexer(sqlite3* db, const KeychainChangeSet& c) {
  Statement rev(db,
                "INSERT OR REPLACE INTO wdb_descriptor_last_revealed (descriptor_id, "
                "last_revealed) VALUES (?1, ?2)");
  for (const auto& [id, index] : c.last_revealed) {
    rev.text(1, id);
    rev.integer(2, index);
    if (auto r = check(rev.run(), "write last revealed"); !r) return r;
  }
  Statement spk(db,
                "INSERT OR REPLACE INTO wdb_descriptor_derived_spks (descriptor_id, spk_index, "
                "spk) VALUES (?1, ?2, ?3)");
  for (const auto& [key, script] : c.derived_spks) {
    spk.text(1, key.first);
    spk.integer(2, key.second);
    spk.blob(3, script.bytes);
    if (auto r = check(spk.run(), "write derived spks"); !r) return r;
  }
  return {};
}

}  // namespace

EngineResult<WalletStore> WalletStore::open(const std::string& path) {
  // SQLite opens its files blocking and follows links: a FIFO or device in the place of the
  // database or its journal would hang it, a link would be written through.
  for (const char* suffix : {"", "-journal", "-wal"}) {
    if (!check_regular_or_absent(path + suffix))
      return fail(ErrorKind::Database, "open: not a regular file");
  }
  // A new database is made 0600 whatever the umask; SQLite gives its journals the same mode.
  if (!path.empty() && path != ":memory:" && !path.starts_with("file:")) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
      int r = ::fchmod(fd, 0600);
      ::close(fd);
      if (r < 0) return fail(ErrorKind::Database, "open: cannot set the file mode");
    } else if (errno == ENOSPC || errno == EDQUOT) {
      return fail(ErrorKind::DiskFull, "open: cannot create the file");
    } else if (errno != EEXIST) {
      return fail(ErrorKind::Database, "open: cannot create the file");
    }
  }
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(
      path.c_str(), &db,
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close(db);
    return unexpected(db_error("open", rc));
  }
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_timeout(db, 5000);
  return WalletStore(db);
}

WalletStore::WalletStore(WalletStore&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

WalletStore& WalletStore::operator=(WalletStore&& other) noexcept {
  if (this != &other) {
    sqlite3_close(db_);
    db_ = std::exchange(other.db_, nullptr);
  }
  return *this;
}

WalletStore::~WalletStore() {
  sqlite3_close(db_);
}

EngineResult<WalletChangeSet> WalletStore::load() {
  Transaction tx(db_);
  if (tx.begun() != SQLITE_OK) return unexpected(db_error("begin", tx.begun()));
  if (auto r = migrate_wallet_schemas(db_); !r) return unexpected(r.error());
  WalletChangeSet out;
  for (auto read : {read_wallet, read_chain, read_graph, read_indexer}) {
    if (auto r = read(db_, out); !r) return unexpected(r.error());
  }
  if (int rc = tx.commit(); rc != SQLITE_OK) return unexpected(db_error("commit", rc));
  return out;
}

EngineResult<void> WalletStore::write(const WalletChangeSet& changes) {
  if (changes.empty()) return {};
  assert_no_session_lock("writing an account database");
  Transaction tx(db_);
  if (tx.begun() != SQLITE_OK) return unexpected(db_error("begin", tx.begun()));
  if (auto r = write_wallet(db_, changes); !r) return r;
  if (auto r = write_chain(db_, changes.local_chain); !r) return r;
  if (auto r = write_graph(db_, changes.tx_graph); !r) return r;
  if (auto r = write_indexer(db_, changes.indexer); !r) return r;
  if (int rc = tx.commit(); rc != SQLITE_OK) return unexpected(db_error("commit", rc));
  return {};
}

}  // namespace tarnovell::engine
