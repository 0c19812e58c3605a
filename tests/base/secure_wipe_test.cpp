// Checks that secret buffers are zero when their memory goes back to the allocator: every block
// freed meanwhile is looked at. Its own program, since it replaces the allocation functions.
#include <gtest/gtest.h>

#include <cstring>

#include "base/secure.h"
#include "support/freed_memory_watch.h"

TEST(SecureWipe, BuffersAreZeroWhenFreed) {
  auto& watch = tarnovell::testing::freed_memory_watch;
  watch.zeroes = true;
  watch.watching = true;
  {
    tarnovell::SecureString s;
    // Growing reallocates several times: every old block must be wiped before it is freed.
    for (int i = 0; i < 1000; ++i) s.push_back('k');
    tarnovell::SecureBytes b(64);
    std::memset(b.data(), 0xAA, b.size());
    b.resize(10);  // shrinking wipes the tail at once
    EXPECT_EQ(b.data()[10], 0);
    tarnovell::SecureBytes moved = std::move(b);
    tarnovell::SecureString copy = s.clone();
  }
  watch.watching = false;
  EXPECT_GT(watch.frees, 5);
  EXPECT_EQ(watch.dirty, 0);
}
