#include "session/session.h"

#include "base/heap.h"
#include "btc/psbt_finalize.h"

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

Result<wallet::UnlockedWallet*> session_gate_since(AppInner& inner, const Clock& clock,
                                                   std::uint64_t epoch) {
  auto wallet = session_gate(inner, clock, true);
  if (wallet && inner.epoch != epoch) return fail(AppError::locked());
  return wallet;
}

namespace {

// An unsigned send that never left reserved change addresses that the next send may use again.
// A signature that does not verify still counts as one: such a PSBT keeps its addresses.
bool frees_its_change(const PendingSend& p) {
  const auto signatures = btc::psbt_signature_count(p.psbt);
  return !p.in_flight && !p.finalized && signatures && *signatures == 0;
}

// The change indexes a dropped, unsigned send reserved become free for the next send; staged, and
// written with the account's next save.
void give_back_change(wallet::UnlockedWallet& session, const PendingSend& old) {
  auto* aw = find_account_wallet(session, old.account);
  if (!aw) return;
  for (const auto& out : old.psbt.tx.outputs) {
    auto d = aw->wallet.derivation_of(out.script_pubkey);
    if (!d || d->keychain != engine::Keychain::Internal) continue;
    (void)aw->wallet.unmark_used(engine::Keychain::Internal, d->index);
  }
}

}  // namespace

void lock_session(AppInner& inner) {
  // Nothing is written under `inner`: the change a dropped send reserved stays taken in the
  // account's database, which costs an address and nothing else.
  (void)take_session(inner);
}

EndedSession take_session(AppInner& inner) {
  EndedSession e;
  ++inner.epoch;
  inner.seen_scripts.clear();
  e.send = std::move(inner.pending_send);
  e.wallet = std::move(inner.wallet);
  inner.pending_send.reset();
  inner.wallet.reset();
  // The secrets are wiped at once, also when the rest is closed later (a lock before sleep).
  inner.pending_mnemonic.reset();
  if (e.wallet) e.wallet->mac_key = SecureBytes();
  return e;
}

void close_session(EndedSession ended) {
  if (ended.send && ended.wallet && frees_its_change(*ended.send))
    give_back_change(*ended.wallet, *ended.send);
  // What is still staged or queued (given-back change, a write that failed) gets a last try.
  if (ended.wallet)
    for (auto& [id, aw] : ended.wallet->wallets) (void)wallet::persist_wallet(aw);
  ended.send.reset();
  ended.wallet.reset();
  release_free_heap();
}

void replace_pending_send(AppInner& inner, std::optional<PendingSend> next) {
  std::optional<PendingSend> old = std::move(inner.pending_send);
  inner.pending_send = std::move(next);
  if (!old) return;
  const bool kept = inner.pending_send && inner.pending_send->psbt.tx == old->psbt.tx;
  if (!kept && frees_its_change(*old) && inner.wallet) give_back_change(*inner.wallet, *old);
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

EndedSession take_locked_session(AppState& state) {
  auto inner = state.inner.lock();
  inner->last_activity.reset();
  return take_session(*inner);
}

void lock_wallet(AppState& state) {
  close_session(take_locked_session(state));
}

}  // namespace tarnovell
