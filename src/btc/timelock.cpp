#include "btc/timelock.h"

#include <algorithm>

namespace tarnovell::btc {

namespace {

constexpr std::uint32_t kFinalSequence = 0xffffffff;

bool relative_locks_apply(const Transaction& tx, std::uint32_t sequence) {
  return tx.version >= 2 && !(sequence & kSequenceDisable);
}

}  // namespace

bool sequence_lock_met(const Transaction& tx, std::size_t input, const TimelockState& state) {
  if (input >= tx.inputs.size()) return false;
  const std::uint32_t seq = tx.inputs[input].sequence;
  if (!relative_locks_apply(tx, seq)) return true;
  const std::uint64_t v = seq & kSequenceMask;
  if (v == 0) return true;
  if (seq & kSequenceTypeFlag) {
    if (!state.tip_median_time || !state.coin_median_time) return false;
    return *state.tip_median_time >= *state.coin_median_time + (v << 9);
  }
  if (!state.tip_height || !state.confirmation_height) return false;
  const std::uint64_t next = std::uint64_t{*state.tip_height} + 1;
  return next >= *state.confirmation_height && next - *state.confirmation_height >= v;
}

bool lock_time_met(const Transaction& tx, const TimelockState& state) {
  const std::uint32_t lock = tx.lock_time;
  if (lock == 0) return true;
  if (std::all_of(tx.inputs.begin(), tx.inputs.end(),
                  [](const TxIn& in) { return in.sequence == kFinalSequence; }))
    return true;
  if (lock < kLocktimeThreshold) return state.tip_height && lock <= *state.tip_height;
  return state.tip_median_time && lock < *state.tip_median_time;
}

bool older_met(std::uint32_t n, const Transaction& tx, std::size_t input,
               const TimelockState& state) {
  if (input >= tx.inputs.size() || (n & kSequenceDisable)) return false;
  const std::uint32_t seq = tx.inputs[input].sequence;
  if (!relative_locks_apply(tx, seq)) return false;
  if ((seq & kSequenceTypeFlag) != (n & kSequenceTypeFlag)) return false;
  if ((seq & kSequenceMask) < (n & kSequenceMask)) return false;
  return sequence_lock_met(tx, input, state);
}

bool after_met(std::uint32_t n, const Transaction& tx, std::size_t input,
               const TimelockState& state) {
  if (input >= tx.inputs.size() || tx.inputs[input].sequence == kFinalSequence) return false;
  const std::uint32_t lock = tx.lock_time;
  if ((lock < kLocktimeThreshold) != (n < kLocktimeThreshold) || lock < n) return false;
  return lock_time_met(tx, state);
}

}  // namespace tarnovell::btc
