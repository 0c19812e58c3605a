// The `sync` command as the shell runs it, on the benchmarks' synthetic wallet: a session holding
// the wallet in its SQLite file, the real dispatcher's body of `sync` (plan under the session
// lock, the scan without it, the update applied and written, the wallet view built and written
// as the reply's text) against a chain server URL.
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "base/clock.h"
#include "bench_wallet.h"
#include "commands/coins/sync_commands.h"
#include "engine/persisted_wallet.h"
#include "net/net_context.h"
#include "session/app_context.h"
#include "session/app_state.h"
#include "session/command_call.h"
#include "session/frontend_state.h"
#include "session/task_runtime.h"
#include "wallet/accounts/unlocked_wallet.h"

namespace tarnovell::bench {

class CommandSync {
 public:
  // An unlocked session whose main account is a new synthetic wallet in `dir`, synchronised
  // with the server at `url`.
  CommandSync(const std::filesystem::path& dir, const std::string& url)
      : state_(dir, AppServices{manual_.clock(), std::nullopt, [] {}, nullptr, {}, {}}),
        runtime_(2),
        app_{state_, frontend_, quiet_desktop(), runtime_, net_} {
    std::filesystem::create_directories(dir);
    const auto path = (dir / "main.sqlite").string();
    std::filesystem::remove(path);
    auto pw = engine::open_persisted_wallet(path, wallet_params());
    if (!pw) {
      std::fprintf(stderr, "open: %s\n", pw.error().what.c_str());
      std::exit(1);
    }
    wallet::Account main{"main", "Hauptkonto", wallet::kind::Main{}, ""};
    wallet::UnlockedWallet session;
    session.accounts = {main};
    session.network = btc::Network::Regtest;
    session.labels["main"] = {};
    session.wallets.emplace(
        "main",
        wallet::AccountWallet{std::move(pw->wallet),
                              std::make_shared<wallet::AccountStore>(std::move(pw->store)), main});
    auto inner = state_.inner.lock();
    inner->settings.server = url;
    inner->wallet = std::move(session);
    inner->last_activity = manual_.clock().now();
  }

  // One `sync` command, past the window in which a sync is answered from memory; the size of its
  // reply, or 0 when it failed.
  std::size_t run() {
    manual_.advance(commands::kSyncFreshFor + std::chrono::seconds(1));
    {
      auto inner = state_.inner.lock();
      inner->last_activity = manual_.clock().now();
    }
    auto reply = commands::sync(app_, Json{{"background", true}, {"account", nullptr}});
    if (!reply.ok) {
      std::fprintf(stderr, "sync: %s\n", reply.json_text().c_str());
      return 0;
    }
    // The bridge hands the kept text on as it is: a copy here would be the benchmark's own cost.
    return reply.text ? reply.text->size() : reply.json_text().size();
  }

 private:
  static Desktop quiet_desktop() {
    Desktop d;
    d.post_to_main = [](std::function<void()> job) { job(); };
    d.emit = [](std::string_view, const Json&) {};
    d.refresh_menus = [] {};
    d.set_tray_visible = [](bool) {};
    d.show_main_window = [] {};
    d.notify = [](const Notification&) {};
    d.play_payment_sound = [] {};
    d.open_uri = [](std::string_view) {};
    d.request_notification_permission = [] {};
    return d;
  }

  ManualClock manual_;
  AppState state_;
  FrontendState frontend_;
  TaskRuntime runtime_;
  net::NetContext net_;
  AppContext app_;
};

}  // namespace tarnovell::bench
