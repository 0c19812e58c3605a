#include "wallet/accounts/account_store.h"

#include <mutex>
#include <utility>

#include "base/messages.h"

namespace tarnovell::wallet {

void AccountStore::queue(engine::WalletChangeSet changes) {
  if (changes.empty()) return;
  auto q = queued_.lock();
  q->merge(std::move(changes));
}

Result<void> AccountStore::write_queued() {
  std::lock_guard writing(writing_);
  engine::WalletChangeSet changes;
  {
    auto q = queued_.lock();
    if (q->empty()) return {};
    changes = std::exchange(*q, engine::WalletChangeSet{});
  }
  if (!connection_) return {};  // closed: the account is gone
  if (auto written = connection_->write(changes); !written) {
    auto q = queued_.lock();
    changes.merge(std::move(*q));
    *q = std::move(changes);
    return fail_message(msg::SaveFailed);
  }
  return {};
}

engine::WalletChangeSet AccountStore::queued() {
  auto q = queued_.lock();
  return *q;
}

void AccountStore::close() {
  std::lock_guard writing(writing_);
  connection_.reset();
  auto q = queued_.lock();
  *q = engine::WalletChangeSet{};
}

}  // namespace tarnovell::wallet
