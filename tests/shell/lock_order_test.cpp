// The lock order of the shared state is enforced, and the main thread never waits for a lock a
// command holds across its work.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string_view>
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
  // Every main-thread command answers before dispatch returns.
  *f.frontend.opened.lock() = "bitcoin:bc1qexample";
  struct Case {
    const char* cmd;
    Json args;
    Json value;
  };
  const Case cases[] = {
      {"take_opened", Json::object(), "bitcoin:bc1qexample"},
      {"mac_ui",
       {{"ui",
         {{"en", true},
          {"unlocked", true},
          {"unit", "btc"},
          {"hidden", false},
          {"theme", "dark"}}}},
       nullptr},
      {"mac_event", {{"event", "incoming"}, {"background", true}}, nullptr},
  };
  std::set<std::string_view> covered, main_thread;
  std::atomic<bool> answered{false};
  std::thread shell([&] {
    for (const auto& c : cases) {
      ReplyBox box;
      EXPECT_TRUE(dispatch_command(f.app, {c.cmd, c.args, box.channel()}));
      covered.insert(c.cmd);
      if (!box.reply) {
        ADD_FAILURE() << c.cmd << " did not answer before dispatch returned";
        continue;
      }
      EXPECT_TRUE(box.reply->ok) << c.cmd;
      EXPECT_EQ(box.reply->value, c.value) << c.cmd;
    }
    answered = true;
  });
  // Not a limit on the work: only how long to wait before calling the main thread stuck.
  auto stuck = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!answered && std::chrono::steady_clock::now() < stuck) std::this_thread::yield();
  EXPECT_TRUE(answered) << "a main-thread command waited for inner";
  {
    std::lock_guard g(lock_reply.m);
    EXPECT_FALSE(lock_reply.reply) << "the lock task waits for inner on a worker";
  }
  release = true;
  shell.join();
  holder.join();
  EXPECT_TRUE(lock_reply.wait().ok);
  for (const CommandEntry& e : command_table()) {
    if (e.run == CommandRun::main_thread) main_thread.insert(e.name);
  }
  EXPECT_EQ(covered, main_thread);
}

}  // namespace
}  // namespace tarnovell
