// The wallet's SQLite file: the wdb_* tables, their migration steps, and the reading and writing
// of changesets. Each load (with its migrations) and each write is one transaction.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "engine/changeset.h"
#include "engine/error.h"

struct sqlite3;

namespace tarnovell::engine {

// One schema's migration steps in order; the registry wdb_schemas records, per name, the index
// of the last step applied. Steps are never edited once released: new ones are appended.
struct SchemaMigrations {
  std::string_view name;
  std::span<const std::string_view> steps;
};
std::span<const SchemaMigrations> wallet_schemas();

// An open connection to one wallet file, used by one thread at a time.
class WalletStore {
 public:
  // Opens the file read-write, creating it when missing; URI names ("file:...") are allowed.
  // Extended result codes, busy timeout 5000 ms. Nothing is read or created yet.
  static Result<WalletStore> open(const std::string& path);

  WalletStore(WalletStore&& other) noexcept;
  WalletStore& operator=(WalletStore&& other) noexcept;
  WalletStore(const WalletStore&) = delete;
  WalletStore& operator=(const WalletStore&) = delete;
  ~WalletStore();

  // Creates the registry when missing, applies the pending migration steps and reads every row
  // of every table, in one transaction. An empty file gives an empty changeset.
  Result<WalletChangeSet> load();

  // Writes the changeset in one transaction (after load(), which makes the tables), by the tables'
  // write rules: the wallet row's fields only while empty; locked outpoints inserted or deleted;
  // blocks replaced or deleted; each transaction column on its own; everything else replaced by
  // key.
  Result<void> write(const WalletChangeSet& changes);

 private:
  explicit WalletStore(sqlite3* db) : db_(db) {}
  sqlite3* db_ = nullptr;
};

}  // namespace tarnovell::engine
