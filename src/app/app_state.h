// The shell's managed state, shared by every command, menu handler and system event for the
// whole run. Each part sits behind its own lock; the lock order is LockRank's.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/ranked_mutex.h"
#include "app/settings.h"
#include "base/clock.h"
#include "base/secure.h"
#include "btc/psbt.h"
#include "btc/transaction.h"
#include "commands/send_preview.h"
#include "wallet/secret_store.h"
#include "wallet/unlocked_wallet.h"

namespace tarnovell {

// A recovery phrase waiting for wallet creation; wiped when dropped.
struct PendingMnemonic {
  SecureString phrase;
  MonoTime created;
};

// The prepared transaction waiting for confirmation; at most one per session.
struct PendingSend {
  std::string account;  // whose wallet built it ("main" for the main account)
  btc::Psbt psbt;       // as built, later merged with signatures
  commands::TxPreview preview;
  // The finalized, fully signed transaction once it waits to be broadcast.
  std::optional<btc::Transaction> finalized;
  // The payment link of a payjoin-capable send.
  std::optional<std::string> payjoin;
  MonoTime created;  // consumers refuse an entry older than 600 s
  // It may already have left the application: its change addresses are then kept.
  bool in_flight = false;
};

// What the `inner` lock guards: the session and the settings.
struct AppInner {
  Settings settings;
  std::optional<wallet::UnlockedWallet> wallet;  // present while the session is unlocked
  std::optional<PendingMnemonic> pending_mnemonic;
  std::optional<PendingSend> pending_send;
  std::optional<MonoTime> last_activity;
  std::uint32_t failed_unlocks = 0;
};

// One jar as written into widget.json.
struct WidgetJar {
  std::string id;
  std::string name;
  double progress = 0;
  std::optional<std::uint64_t> balance;
  std::optional<std::uint64_t> goal;
};

// The content of widget.json apart from its time.
struct WidgetSnapshot {
  std::string unit;
  std::string lang;
  std::string theme;
  std::vector<WidgetJar> jars;
};

// The snapshot writer's memory.
struct WidgetState {
  std::string theme = "dark";
  bool en = false;
  bool hidden = false;
  std::optional<WidgetSnapshot> last;
  std::uint64_t written_at = 0;
};

// How the core reaches what lies outside it; filled by main from the platform layers, by tests
// with their own.
struct AppServices {
  Clock clock;
  // Where widget.json lives; absent when there is no shared container.
  std::optional<std::filesystem::path> widget_file;
  // Asks the widget host to reload its snapshot.
  std::function<void()> reload_widgets;
  // The desktop's secret store (quick-unlock key, account-list anchors).
  wallet::SecretStore secrets;
};

// The shell's managed state. One instance for the whole run.
struct AppState {
  AppState(std::filesystem::path dir, AppServices svc)
      : data_dir(std::move(dir)), services(std::move(svc)) {}
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  using SyncLock = Guarded<std::optional<MonoTime>>;

  const std::filesystem::path data_dir;
  const AppServices services;
  Guarded<AppInner> inner{LockRank::inner};
  RankedMutex vault_lock{LockRank::vault};
  RankedMutex unlock_lock{LockRank::unlock};
  // One lock per account, made on first synchronisation and never removed.
  Guarded<std::map<std::string, std::shared_ptr<SyncLock>>> sync_locks{LockRank::sync_map};
  Guarded<WidgetState> widget{LockRank::widget};

  // The sync lock of an account, made when missing. Takes the map lock briefly.
  std::shared_ptr<SyncLock> sync_lock(const std::string& account_id);
};

// The front-end's state as the menu bar and the tray show it.
struct Ui {
  bool en = false;
  bool unlocked = false;
  std::string unit;
  bool hidden = false;
  std::string theme;
  std::optional<std::string> block;
  std::optional<std::string> price;

  friend bool operator==(const Ui&, const Ui&) = default;
};

// The second managed state: the last Ui the front-end sent and a payment link waiting for
// take_opened. Both locks are taken alone.
struct Mac {
  Guarded<Ui> ui{LockRank::alone};
  Guarded<std::optional<std::string>> opened{LockRank::alone};
};

}  // namespace tarnovell
