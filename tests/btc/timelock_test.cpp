// Timelocks at the boundaries consensus draws: BIP-68 needs version 2 and measures from the
// sequence (not the script's smaller n), BIP-65 needs the lock time reached by the next block,
// time locks go by median time past, and what is unknown is never reached.
#include "btc/timelock.h"

#include <gtest/gtest.h>

namespace tarnovell::btc {
namespace {

Transaction spending(std::uint32_t version, std::uint32_t sequence, std::uint32_t lock_time) {
  Transaction tx;
  tx.version = version;
  tx.lock_time = lock_time;
  tx.inputs.push_back(TxIn{OutPoint{}, {}, sequence, {}});
  return tx;
}

constexpr std::uint32_t kTime = kSequenceTypeFlag;

TEST(Timelock, OlderAndAfterAtTheirBoundaries) {
  // Coin mined at 1000 with the median time past before it at 5000; tip 1004, its MTP 6024.
  const TimelockState chain{1004, 1000, 6024, 5000};
  const TimelockState unknown{};
  struct Case {
    const char* what;
    bool older;  // else after
    std::uint32_t n, version, sequence, lock_time;
    TimelockState state;
    bool met;
  };
  const Case cases[] = {
      {"5 blocks, next block is the 5th", true, 5, 2, 5, 0, chain, true},
      {"6 blocks, one short", true, 6, 2, 6, 0, chain, false},
      {"sequence above n: the sequence's lock counts", true, 5, 2, 6, 0, chain, false},
      {"sequence below n", true, 5, 2, 4, 0, chain, false},
      {"version 1 enforces no sequence", true, 5, 1, 5, 0, chain, false},
      {"disabled sequence", true, 5, 2, 0x80000005, 0, chain, false},
      {"height lock, time sequence", true, 5, 2, kTime | 5, 0, chain, false},
      {"unconfirmed coin", true, 1, 2, 1, 0, TimelockState{1004, {}, {}, {}}, false},
      {"2 × 512 s, MTP 1024 s on", true, kTime | 2, 2, kTime | 2, 0, chain, true},
      {"3 × 512 s, MTP 1024 s on", true, kTime | 3, 2, kTime | 3, 0, chain, false},
      {"time lock without median times", true, kTime | 1, 2, kTime | 1, 0, unknown, false},
      {"after 1004 at tip 1004", false, 1004, 2, 0xfffffffe, 1004, chain, true},
      {"lock time above the tip", false, 1000, 2, 0xfffffffe, 1005, chain, false},
      {"lock time below n", false, 1004, 2, 0xfffffffe, 1003, chain, false},
      {"final sequence disables the lock time", false, 1000, 2, 0xffffffff, 1004, chain, false},
      {"height n, time lock time", false, 1000, 2, 0xfffffffe, 500'000'000, chain, false},
      {"height lock time, tip unknown", false, 1000, 2, 0xfffffffe, 1000, unknown, false},
      {"time lock time below the tip's MTP", false, 500'000'000, 2, 0xfffffffe, 500'000'000,
       TimelockState{1004, 1000, 500'000'001, 5000}, true},
      {"time lock time at the tip's MTP", false, 500'000'000, 2, 0xfffffffe, 500'000'001,
       TimelockState{1004, 1000, 500'000'001, 5000}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto tx = spending(c.version, c.sequence, c.lock_time);
    EXPECT_EQ(c.older ? older_met(c.n, tx, 0, c.state) : after_met(c.n, tx, 0, c.state), c.met);
  }
}

TEST(Timelock, EveryInputsSequenceAndTheLockTimeBindTheTransaction) {
  const TimelockState chain{1004, 1000, {}, {}};
  // A relative lock in the sequence holds whether or not the script asks for it.
  EXPECT_FALSE(sequence_lock_met(spending(2, 6, 0), 0, chain));
  EXPECT_TRUE(sequence_lock_met(spending(2, 5, 0), 0, chain));
  EXPECT_TRUE(sequence_lock_met(spending(1, 6, 0), 0, chain));
  EXPECT_TRUE(sequence_lock_met(spending(2, 0xfffffffd, 0), 0, chain));
  // The lock time binds unless every sequence is final.
  EXPECT_FALSE(lock_time_met(spending(2, 0xfffffffd, 1005), chain));
  EXPECT_TRUE(lock_time_met(spending(2, 0xffffffff, 1005), chain));
  EXPECT_TRUE(lock_time_met(spending(2, 0xfffffffd, 1004), chain));
  EXPECT_TRUE(lock_time_met(spending(2, 0xfffffffd, 0), TimelockState{}));
}

}  // namespace
}  // namespace tarnovell::btc
