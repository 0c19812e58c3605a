// A core over a temporary data directory, a manual clock and a desktop that records what the
// core asked of it.
#pragma once

#include "support/task_pool_wait.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "engine/wallet_fixture.h"
#include "net/net_context.h"
#include "session/app_context.h"
#include "session/app_state.h"
#include "session/command_call.h"
#include "session/frontend_state.h"
#include "session/task_runtime.h"
#include "wallet/spend/send_build.h"

namespace tarnovell::testing {

struct DesktopLog {
  std::mutex m;
  std::vector<std::pair<std::string, Json>> events;
  std::vector<Notification> notifications;
  std::vector<std::string> opened_uris;
  int menu_rebuilds = 0;
  int sounds = 0;
  int shows = 0;
  int permission_asks = 0;
  std::vector<bool> tray;
  int widget_reloads = 0;
};

// One account of a test session: a jar when `jar` is given (otherwise a standard account, or the
// main account for the id "main"), with an open wallet holding `balance` sats when given.
struct TestAccount {
  std::string id;
  std::string name;
  std::optional<wallet::kind::Jar> jar;
  std::optional<std::uint64_t> balance;
};

struct ShellFixture {
  // With `background_io` the state writes its files on the worker pool, as the application does;
  // otherwise in place.
  explicit ShellFixture(bool background_io = false)
      : state(dir.path() / "io.tarnovell.wallet",
              AppServices{manual.clock(),
                          dir.path() / "container" / "widget.json",
                          [this] { ++log.widget_reloads; },
                          background_io ? std::function<void(std::function<void()>)>(
                                              [this](std::function<void()> io) {
                                                runtime.spawn(std::move(io));
                                              })
                                        : nullptr,
                          {}}),
        runtime(2),
        app{state, frontend, recording_desktop(), runtime, net} {
    std::filesystem::create_directories(state.data_dir);
  }

  Desktop recording_desktop() {
    Desktop d;
    DesktopLog* l = &log;
    d.post_to_main = [](std::function<void()> job) { job(); };
    d.emit = [l](std::string_view name, const Json& payload) {
      std::lock_guard g(l->m);
      l->events.emplace_back(std::string(name), payload);
    };
    d.refresh_menus = [l] { ++l->menu_rebuilds; };
    d.set_tray_visible = [l](bool v) { l->tray.push_back(v); };
    d.show_main_window = [l] { ++l->shows; };
    d.notify = [l](const Notification& n) { l->notifications.push_back(n); };
    d.play_payment_sound = [l] { ++l->sounds; };
    d.open_uri = [l](std::string_view u) { l->opened_uris.emplace_back(u); };
    d.request_notification_permission = [l] { ++l->permission_asks; };
    return d;
  }

  // An open session with the given accounts; activity recorded now.
  void unlock(std::vector<TestAccount> accounts = {{"main", "Hauptkonto", {}, 0}}) {
    wallet::UnlockedWallet w;
    for (const auto& a : accounts) {
      wallet::Kind kind = wallet::kind::Standard{1};
      if (a.id == "main") kind = wallet::kind::Main{};
      if (a.jar) kind = *a.jar;
      wallet::Account account{a.id, a.name, kind, ""};
      if (a.balance) w.wallets.emplace(a.id, funded_wallet(account, *a.balance));
      if (a.id != "main") w.accounts.push_back(std::move(account));
    }
    w.mac_key = SecureBytes(32);
    auto inner = state.inner.lock();
    inner->wallet = std::move(w);
    inner->last_activity = manual.clock().now();
  }

  // An engine wallet over counter scripts with its own database, paid `balance` in one block.
  wallet::AccountWallet funded_wallet(wallet::Account account, std::uint64_t balance) {
    auto w = engine::Wallet::create(engine::testing::wallet_params());
    EXPECT_TRUE(w);
    auto store = engine::WalletStore::open(dir.file("acct-" + account.id + ".sqlite"));
    EXPECT_TRUE(store);
    wallet::AccountWallet aw{std::move(*w),
                             std::make_shared<wallet::AccountStore>(std::move(*store)),
                             std::move(account)};
    if (balance > 0) {
      auto script = aw.wallet.peek_address(engine::Keychain::External, 0);
      EXPECT_TRUE(script);
      engine::testing::confirm(aw.wallet, engine::testing::coinbase_to(*script, balance), 1);
    }
    return aw;
  }

  bool unlocked() { return state.inner.lock()->wallet.has_value(); }

  // A send that reserved a change address, prepared on the main account of an open session.
  PendingSend prepared_send() {
    auto inner = state.inner.lock();
    auto& aw = inner->wallet->wallets.at("main");
    engine::testing::confirm(
        aw.wallet, engine::testing::funding_tx(1, {{80'000, engine::testing::ext(0)}}), 1);
    auto built =
        wallet::build_send(aw, {{engine::testing::stranger(), 30'000}}, 1'000, std::nullopt);
    EXPECT_TRUE(built) << built.error().display();
    EXPECT_TRUE(built->change_index);
    return pending_send("main", built->psbt);
  }

  // A pending send of an account, made now, with the given transaction.
  PendingSend pending_send(std::string account, btc::Psbt psbt = {}) {
    PendingSend p;
    p.account = std::move(account);
    p.psbt = std::move(psbt);
    p.created = manual.clock().now();
    return p;
  }

  TempDir dir;
  ManualClock manual;
  DesktopLog log;
  AppState state;
  FrontendState frontend;
  net::NetContext net;
  TaskRuntime runtime;
  AppContext app;
};

// A reply channel that a test can wait on.
struct ReplyBox {
  std::mutex m;
  std::condition_variable cv;
  std::optional<CommandReply> reply;

  std::function<void(CommandReply)> channel() {
    return [this](CommandReply r) {
      std::lock_guard g(m);
      reply = std::move(r);
      cv.notify_all();
    };
  }
  CommandReply wait() {
    std::unique_lock l(m);
    await_tasks(
        cv, l, [this] { return reply.has_value(); }, "the command's reply");
    return *reply;
  }
};

}  // namespace tarnovell::testing
