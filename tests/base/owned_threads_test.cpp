// Owned threads: the owner's end waits for every thread it started, and threads that have ended
// are joined as the owner goes on, so a long-lived owner holds only the running ones.
#include "base/owned_threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "support/wait.h"

namespace tarnovell {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::thread_count;

TEST(OwnedThreads, TheOwnersEndWaitsForEveryThread) {
  const int before = thread_count();
  std::atomic<int> finished = 0;
  std::promise<void> release;
  std::shared_future<void> go = release.get_future().share();
  {
    OwnedThreads threads;
    for (int i = 0; i < 8; ++i) {
      ASSERT_TRUE(threads.start([&finished, go] {
        go.wait();
        ++finished;
      }));
    }
    EXPECT_EQ(threads.count(), 8u);
    release.set_value();
  }
  EXPECT_EQ(finished.load(), 8);
  EXPECT_EQ(thread_count(), before);
}

TEST(OwnedThreads, EndedThreadsAreJoinedAsTheOwnerGoesOn) {
  OwnedThreads threads;
  std::promise<void> started;
  std::promise<void> release;
  std::shared_future<void> go = release.get_future().share();
  ASSERT_TRUE(threads.start([&started, go] {
    started.set_value();
    go.wait();
  }));
  started.get_future().wait();
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(threads.start([] {}));
  // The short ones end and are joined; the held one stays until it is let go.
  EXPECT_TRUE(eventually([&] { return threads.count() == 1; }));
  release.set_value();
  EXPECT_TRUE(eventually([&] { return threads.count() == 0; }));
}

}  // namespace
}  // namespace tarnovell
