#include "commands/app_state.h"

namespace tarnovell {

std::shared_ptr<AppState::SyncLock> AppState::sync_lock(const std::string& account_id) {
  auto map = sync_locks.lock();
  auto& slot = (*map)[account_id];
  if (!slot) slot = std::make_shared<SyncLock>(LockRank::sync_account);
  return slot;
}

}  // namespace tarnovell
