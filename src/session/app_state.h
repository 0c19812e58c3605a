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

#include "base/clock.h"
#include "base/ordered_file.h"
#include "base/ranked_mutex.h"
#include "base/secure.h"
#include "btc/psbt.h"
#include "btc/transaction.h"
#include "net/chain/scan.h"
#include "net/update/update_check.h"
#include "session/settings.h"
#include "session/widget_state.h"
#include "wallet/accounts/unlocked_wallet.h"
#include "wallet/spend/send_preview.h"
#include "wallet/vault/secret_store.h"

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
  wallet::TxPreview preview;
  // The finalized, fully signed transaction once it waits to be broadcast.
  std::optional<btc::Transaction> finalized;
  // The payment link of a payjoin-capable send.
  std::optional<std::string> payjoin;
  MonoTime created;  // consumers refuse an entry older than 600 s
  // It may already have left the application: its change addresses are then kept.
  bool in_flight = false;
};

// What the server last told of an account's scripts, and under which server setting.
struct SeenOnServer {
  std::uint64_t server_generation = 0;
  std::string url;
  // Shared, never changed once stored: a sync takes it along without copying every history.
  std::shared_ptr<const net::SeenScripts> scripts;
};

// What the `inner` lock guards: the wallet session (the open wallet and what is pending on it)
// and the settings.
struct AppInner {
  Settings settings;
  std::optional<wallet::UnlockedWallet> wallet;  // present while the session is unlocked
  std::optional<PendingMnemonic> pending_mnemonic;
  std::optional<PendingSend> pending_send;
  std::optional<MonoTime> last_activity;
  std::uint32_t failed_unlocks = 0;
  // Moves on whenever the open wallet is taken out or replaced. Work done without `inner` (a
  // scan, a proof) stores its result only while the epoch is still the one it started in, so
  // nothing reaches a session that was locked, wiped or opened meanwhile.
  std::uint64_t epoch = 0;
  // Moves on whenever the server setting or the Tor switch changes. Chain data fetched without
  // `inner` is stored only while the generation is still the one it was fetched under, so an
  // answer from a server the user has left never reaches a wallet or its scanned set.
  std::uint64_t server_generation = 0;
  // By account id, so that a sync asks again only the scripts that moved; emptied with the
  // wallet, used only under the server setting it was fetched under.
  std::map<std::string, SeenOnServer> seen_scripts;
};

// How the core reaches what lies outside it; filled by main from the platform layers, by tests
// with their own.
struct AppServices {
  Clock clock;
  // Where widget.json lives; absent when there is no shared container.
  std::optional<std::filesystem::path> widget_file;
  // Asks the widget host to reload its snapshot.
  std::function<void()> reload_widgets;
  // Runs file writes away from the caller's thread and locks; absent = in place.
  std::function<void(std::function<void()>)> background = nullptr;
  // The desktop's secret store (quick-unlock key, account-list anchors).
  wallet::SecretStore secrets;
  // The user's download folder as the desktop names it, looked up when needed; empty or nullopt =
  // the desktop names none.
  std::function<std::optional<std::filesystem::path>()> download_dir = {};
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
  // Held by every writer of the account list from reading the session's list until the session
  // has taken the written one, so that writes never interleave while `inner` is let go for the
  // file and the keyring.
  RankedMutex list_lock{LockRank::account_list};
  // The same for the label books: held from reading a book until the session has taken the
  // written one.
  RankedMutex labels_lock{LockRank::labels};
  // Held by a Tor switch from starting the sidecar to stopping it, so that switches never
  // interleave while the setting and the sidecar change without `inner`.
  RankedMutex tor_lock{LockRank::tor_setting};
  // One lock per account, made on first synchronisation and never removed.
  Guarded<std::map<std::string, std::shared_ptr<SyncLock>>> sync_locks{LockRank::sync_map};
  Guarded<WidgetState> widget{LockRank::widget};
  // The settings as last set, copied under `inner` with every change, so that the main thread
  // reads them without waiting for `inner` (set_settings_copy).
  Guarded<Settings> settings_copy{LockRank::shell_settings};
  // The update the last successful check found; an install takes it out.
  Guarded<std::optional<net::FoundUpdate>> pending_update{LockRank::alone};
  // settings.json and widget.json are written after `inner` and `widget` are released; these keep
  // an older content from replacing a newer one.
  OrderedFile settings_file;
  OrderedFile widget_file;

  // The sync lock of an account, made when missing. Takes the map lock briefly.
  std::shared_ptr<SyncLock> sync_lock(const std::string& account_id);
  // Copies the settings to settings_copy; the caller holds `inner`.
  void copy_settings(const AppInner& inner);
};

// `inner` held by a command that lets it go for the disk or the keyring and takes it again.
using InnerLock = std::optional<Guarded<AppInner>::Lock>;

}  // namespace tarnovell
