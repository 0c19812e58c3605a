// The lock order of the shared state is enforced, no wait for the disk, the keyring, a device or
// a server starts while the session lock is held, and the main thread never waits for a lock a
// command holds across its work.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <string_view>
#include <thread>

#include "app/dispatcher.h"
#include "base/atomic_file.h"
#include "engine/wallet_store.h"
#include "hw/device_call.h"
#include "hw/devices.h"
#include "net/chain/electrum_connect.h"
#include "net/net_context.h"
#include "net/tor/tor_control.h"
#include "net/transport/http_client.h"
#include "session/app_state.h"
#include "session/command_call.h"
#include "session/frontend_state.h"
#include "session/task_runtime.h"
#include "session/vault_open.h"
#include "shell_fixture.h"
#include "support/memory_secret_store.h"
#include "wallet/vault/biometric_check.h"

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

// Each wait a command can reach, started while holding `inner`: the process ends at its entry,
// naming the wait, before anything is waited for.
TEST(LockOrderDeathTest, WaitingWhileHoldingTheSessionLockEndsTheProcess) {
#ifdef NDEBUG
  GTEST_SKIP() << "the session lock is checked at waits in debug builds only";
#endif
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  ShellFixture f;
  testing::MemorySecretStore secrets;
  const wallet::SecretStore store = secrets.store();
  const std::uint8_t item[] = {1};
  wallet::BiometricBackend reader;
  reader.evaluate = [](std::string_view, std::chrono::seconds) -> wallet::BiometricOutcome {
    return wallet::BiometricCancelled{};
  };
  hw::HwContext hw;
  const auto local = net::resolve({"127.0.0.1", 1});
  ASSERT_TRUE(local && !local->empty());
  int pair[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
  const std::unique_ptr<net::Stream> quiet = net::stream_from_fd(pair[0]);
  struct Case {
    const char* wait;
    std::function<void()> start;
  };
  const Case cases[] = {
      {"a blocking run on a worker", [&] { f.runtime.run_blocking([] {}); }},
      {"opening the vault", [&] { (void)open_vault(f.state, "password"); }},
      {"a secret store read", [&] { (void)store.read("io.tarnovell.wallet", "unlock"); }},
      {"a secret store write", [&] { (void)store.store("io.tarnovell.wallet", "unlock", item); }},
      {"a secret store removal", [&] { (void)store.remove("io.tarnovell.wallet", "unlock"); }},
      {"a secret store search", [&] { (void)store.accounts("io.tarnovell.wallet"); }},
      {"a fingerprint check", [&] { (void)wallet::touch_id_evaluate(reader, "reason"); }},
      {"listing devices", [&] { (void)hw::list_hw_devices(hw); }},
      {"a device call",
       [&] {
         (void)hw::run_device_call<int>(hw, [](const hw::HidBus&) -> Result<int> { return 1; });
       }},
      {"resolving a server's name",
       [&] { (void)net::electrum_client("tcp://127.0.0.1:1", f.net); }},
      {"resolving a server's name",
       [&] { (void)net::http_request_raw("http://127.0.0.1:1/", std::nullopt, false); }},
      {"connecting to a server",
       [&] { (void)net::connect_address(local->front(), std::chrono::milliseconds(100)); }},
      {"writing an account database",
       [&] {
         auto db = engine::WalletStore::open((f.dir.path() / "locked-write.sqlite").string());
         engine::WalletChangeSet changes;
         changes.network = btc::Network::Regtest;
         if (db) (void)db->write(changes);
       }},
      {"writing a file",
       [&] {
         (void)write_file_atomic(f.dir.path() / "locked-write.json", std::string_view("{}"));
       }},
      {"starting the Tor sidecar", [&] { net::start_tor(f.net.tor, f.dir.path(), f.dir.path()); }},
      {"stopping the Tor sidecar", [&] { net::stop_tor(f.net.tor); }},
      {"waiting for a server",
       [&] {
         std::uint8_t byte = 0;
         (void)quiet->read_some(std::span(&byte, 1), std::chrono::steady_clock::now());
       }},
  };
  for (const Case& c : cases) {
    EXPECT_DEATH(
        {
          auto inner = f.state.inner.lock();
          c.start();
        },
        std::string("broken invariant: ") + c.wait + " while holding the session lock")
        << c.wait;
  }
  ::close(pair[1]);
}

// The account-list writes hold their own lock, not the session's, across the keyring.
TEST(LockOrder, TheListLockMayBeHeldAcrossTheKeyring) {
  ShellFixture f;
  testing::MemorySecretStore secrets;
  std::lock_guard list(f.state.list_lock);
  const std::uint8_t item[] = {1};
  EXPECT_TRUE(secrets.store().store("io.tarnovell.wallet.accounts", "anchor", item));
  EXPECT_TRUE(secrets.store().read("io.tarnovell.wallet.accounts", "anchor"));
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
