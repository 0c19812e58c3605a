// Whether a transaction's timelocks let it into the next block, judged as consensus does:
// BIP-68 relative locks from each input's sequence, the script checks older (BIP-112) and after
// (BIP-65), and the lock time's own finality with BIP-113's median time past.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "btc/transaction.h"

namespace tarnovell::btc {

// The chain the locks are judged against. What is unknown never counts as reached.
struct TimelockState {
  std::optional<std::uint32_t> tip_height;
  std::optional<std::uint32_t> confirmation_height;  // of the spent coin; none while unconfirmed
  // Median time past (the median of the last 11 block times) of the tip, and of the block
  // before the one that confirmed the coin, which BIP-68 measures time-based locks from.
  std::optional<std::uint32_t> tip_median_time;
  std::optional<std::uint32_t> coin_median_time;
};

inline constexpr std::uint32_t kSequenceDisable = 1u << 31;
inline constexpr std::uint32_t kSequenceTypeFlag = 1u << 22;  // time-based, units of 512 s
inline constexpr std::uint32_t kSequenceMask = 0xffff;
inline constexpr std::uint32_t kLocktimeThreshold = 500'000'000;  // below: a height

// BIP-68: the input's sequence sets no relative lock (transaction version below 2, or the
// disable flag), or the lock it sets is over in the next block: a height lock of v blocks needs
// the coin v deep there (tip + 1 − confirmation ≥ v); a time lock needs
// tip_median_time ≥ coin_median_time + v × 512.
bool sequence_lock_met(const Transaction& tx, std::size_t input, const TimelockState& state);

// The lock time lets the transaction into the next block: 0, every sequence final, a height not
// above the tip, or a time below the tip's median time past.
bool lock_time_met(const Transaction& tx, const TimelockState& state);

// older(n): the input's sequence enforces a relative lock of n's kind and at least n (so
// CHECKSEQUENCEVERIFY passes), and that lock is met (sequence_lock_met).
bool older_met(std::uint32_t n, const Transaction& tx, std::size_t input,
               const TimelockState& state);

// after(n): the input's sequence does not disable the lock time, the lock time is of n's kind
// and at least n (so CHECKLOCKTIMEVERIFY passes), and lock_time_met.
bool after_met(std::uint32_t n, const Transaction& tx, std::size_t input,
               const TimelockState& state);

}  // namespace tarnovell::btc
