// The lock order of the shared state is enforced, and the main thread never waits for a lock a
// command holds across its work.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/dispatcher.h"
#include "shell_fixture.h"

namespace tarnovell {
namespace {

using testing::ReplyBox;
using testing::ShellFixture;

TEST(LockOrderDeathTest, TakingALockOutOfOrderEndsTheProcess) {
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  ShellFixture f;
  EXPECT_DEATH(
      {
        auto w = f.state.widget.lock();
        auto i = f.state.inner.lock();
      },
      "broken invariant");
  EXPECT_DEATH(
      {
        auto i = f.state.inner.lock();
        std::lock_guard u(f.state.unlock_lock);
      },
      "broken invariant");
  EXPECT_DEATH(
      {
        auto i = f.state.inner.lock();
        auto ui = f.frontend.ui.lock();
      },
      "broken invariant");
  EXPECT_DEATH(
      {
        auto o = f.frontend.opened.lock();
        auto w = f.state.widget.lock();
      },
      "broken invariant");
}

TEST(LockOrder, TheDocumentedOrderIsAccepted) {
  ShellFixture f;
  std::lock_guard v(f.state.vault_lock);
  std::lock_guard u(f.state.unlock_lock);
  auto sync = f.state.sync_lock("main");  // map lock taken and released inside
  auto s = sync->lock();
  auto i = f.state.inner.lock();
  auto w = f.state.widget.lock();
  SUCCEED();
}

TEST(Dispatcher, NeverWaitsForInner) {
  ShellFixture f;
  std::atomic<bool> release{false};
  std::atomic<bool> holding{false};
  // A command body holding `inner` for a while, as a slow one might.
  std::thread holder([&] {
    auto inner = f.state.inner.lock();
    holding = true;
    while (!release) std::this_thread::yield();
  });
  while (!holding) std::this_thread::yield();

  ReplyBox lock_reply;
  EXPECT_TRUE(dispatch_command(f.app, {"lock", Json::object(), lock_reply.channel()}));
  // take_opened takes only its own lock and answers before dispatch returns.
  ReplyBox opened;
  *f.frontend.opened.lock() = "bitcoin:bc1qexample";
  EXPECT_TRUE(dispatch_command(f.app, {"take_opened", Json::object(), opened.channel()}));
  ASSERT_TRUE(opened.reply);
  EXPECT_EQ(opened.reply->value, "bitcoin:bc1qexample");
  {
    std::lock_guard g(lock_reply.m);
    EXPECT_FALSE(lock_reply.reply) << "the lock task waits for inner on a worker";
  }
  release = true;
  holder.join();
  EXPECT_TRUE(lock_reply.wait().ok);
}

}  // namespace
}  // namespace tarnovell
