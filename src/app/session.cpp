#include "app/session.h"

namespace tarnovell {

bool older_than(MonoTime earlier, MonoTime now, std::chrono::nanoseconds limit) {
  if (now <= earlier) return false;
  return now - earlier > limit;
}

void expire_pending_mnemonic(AppInner& inner, const Clock& clock) {
  if (inner.pending_mnemonic &&
      older_than(inner.pending_mnemonic->created, clock.now(), kSessionIdleLimit)) {
    inner.pending_mnemonic.reset();
  }
}

Result<wallet::UnlockedWallet*> session_gate(AppInner& inner, const Clock& clock,
                                             bool record_activity) {
  expire_pending_mnemonic(inner, clock);
  MonoTime now = clock.now();
  if (inner.last_activity && older_than(*inner.last_activity, now, kSessionIdleLimit)) {
    lock_session(inner);
    inner.last_activity.reset();
  }
  if (!inner.wallet) return fail(AppError::locked());
  if (record_activity) inner.last_activity = now;
  return &*inner.wallet;
}

void lock_session(AppInner& inner) {
  replace_pending_send(inner, std::nullopt);
  inner.wallet.reset();
  inner.pending_mnemonic.reset();
}

void replace_pending_send(AppInner& inner, std::optional<PendingSend> next) {
  // Giving back the old transaction's change addresses needs the wallet engine; it lands with
  // the send builder, which owns the transaction this entry will carry. Until then the old entry
  // is only released.
  inner.pending_send = std::move(next);
}

wallet::AccountWallet* find_account_wallet(wallet::UnlockedWallet& wallet,
                                           std::string_view account_id) {
  auto it = wallet.wallets.find(std::string(account_id));
  return it == wallet.wallets.end() ? nullptr : &it->second;
}

Result<wallet::AccountWallet*> active_account_wallet(AppInner& inner, const Clock& clock) {
  auto wallet = session_gate(inner, clock, true);
  if (!wallet) return fail(wallet.error());
  wallet::AccountWallet* a = find_account_wallet(**wallet, (*wallet)->active);
  if (!a) return fail(AppError::locked());
  return a;
}

void lock_wallet(AppState& state) {
  auto inner = state.inner.lock();
  lock_session(*inner);
  inner->last_activity.reset();
}

}  // namespace tarnovell
