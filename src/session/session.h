// The wallet session: how every command reaches the unlocked wallet, and the idle rule. There is
// no timer; the 900-second rule is applied when the next command comes. Every function here is
// called with `inner` held and takes no other lock.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "base/app_error.h"
#include "base/clock.h"
#include "session/app_state.h"

namespace tarnovell {

// Idle limit of the session and lifetime of a pending recovery phrase.
inline constexpr std::chrono::seconds kSessionIdleLimit{900};

// True when `earlier` lies strictly more than `limit` before `now`; an age below zero counts
// as zero, and exactly the limit is not older.
bool older_than(MonoTime earlier, MonoTime now, std::chrono::nanoseconds limit);

// Drops (and wipes) a pending recovery phrase older than 900 s.
void expire_pending_mnemonic(AppInner& inner, const Clock& clock);

// The entry of every wallet command: expires the phrase, locks first when the last recorded
// activity is older than 900 s, records activity when asked and a wallet is open. Fails with
// Locked without a wallet. The pointer is valid while the caller holds `inner`.
Result<wallet::UnlockedWallet*> session_gate(AppInner& inner, const Clock& clock,
                                             bool record_activity);

// The gate with activity for a command that checked the password before it: the session must
// still be the one of `epoch`, read when the check began; a session that was locked and opened
// again meanwhile answers Locked, as the one the password was given for is gone.
Result<wallet::UnlockedWallet*> session_gate_since(AppInner& inner, const Clock& clock,
                                                   std::uint64_t epoch);

// Ends the session under `inner`: the pending send, the wallet and the pending phrase, all wiped,
// with nothing written (a dropped send's change is not given back). Leaves last_activity alone.
void lock_session(AppInner& inner);

// What a lock takes out of the session, closed after `inner` is released: giving back the change
// of an unsent transaction and closing the wallet databases write to disk.
struct EndedSession {
  std::optional<PendingSend> send;
  std::optional<wallet::UnlockedWallet> wallet;  // its account-list key already wiped
};
// The session taken out of `inner`, which the caller holds; afterwards the session is locked.
// The pending phrase and the account-list key are wiped here and then.
EndedSession take_session(AppInner& inner);
// Gives back the change of an unsigned send that never left, writes what the accounts still
// hold unwritten, then drops and wipes everything. Called without `inner`.
void close_session(EndedSession ended);

// The one way to put or drop the prepared transaction. An old entry that leaves for good while
// it is unsigned and has not left the application gives its change addresses back.
void replace_pending_send(AppInner& inner, std::optional<PendingSend> next);

// The open wallet of an account of the session, or nullptr.
wallet::AccountWallet* find_account_wallet(wallet::UnlockedWallet& wallet,
                                           std::string_view account_id);

// The active account of the open session; records activity. Locked when the session is locked
// or the active account is not loaded.
Result<wallet::AccountWallet*> active_account_wallet(AppInner& inner, const Clock& clock);

// take_session and a cleared last_activity under `inner`, then close_session outside it: the
// `lock` command and every lock the core starts itself.
void lock_wallet(AppState& state);
// The first half of lock_wallet, for a caller that closes the session elsewhere.
EndedSession take_locked_session(AppState& state);

}  // namespace tarnovell
