// An account's database as the session writes it: commands holding the session lock only hand
// their changes over, and the write itself runs after the lock is let go, so that no command
// waits for the disk of another.
#pragma once

#include <memory>
#include <optional>

#include "base/app_error.h"
#include "base/ranked_mutex.h"
#include "engine/changeset.h"
#include "engine/wallet_store.h"

namespace tarnovell::wallet {

class AccountStore {
 public:
  explicit AccountStore(engine::WalletStore connection) : connection_(std::move(connection)) {}
  AccountStore(const AccountStore&) = delete;
  AccountStore& operator=(const AccountStore&) = delete;

  // Queues changes after everything queued before; later values win as the engine merges them.
  void queue(engine::WalletChangeSet changes);
  // Writes everything queued, in the order it was handed over, also what others queued. On
  // failure it all stays queued, ahead of whatever is queued meanwhile, for the next write.
  Result<void> write_queued();
  // What waits for the next write.
  engine::WalletChangeSet queued();
  // Before the account's files are deleted: waits for a write under way, closes the database and
  // drops what is queued, so that no later write brings back a file (a journal) of the account.
  void close();

 private:
  RankedMutex writing_{LockRank::account_write};
  Guarded<engine::WalletChangeSet> queued_{LockRank::account_queue};
  std::optional<engine::WalletStore> connection_;  // used only while `writing_` is held
};

}  // namespace tarnovell::wallet
