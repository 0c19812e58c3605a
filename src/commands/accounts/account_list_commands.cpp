#include "commands/accounts/account_list_commands.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <mutex>
#include <system_error>

#include "base/messages.h"
#include "commands/accounts/account_list_write.h"
#include "commands/accounts/accounts_reply.h"
#include "commands/coins/session_view.h"
#include "commands/coins/view_commands.h"
#include "session/account_open.h"
#include "session/command_call.h"
#include "session/password_check.h"
#include "session/session.h"
#include "wallet/accounts/account_list_file.h"
#include "wallet/accounts/account_lists.h"
#include "wallet/accounts/accounts_view.h"
#include "wallet/accounts/labels.h"

namespace tarnovell::commands {
namespace {

constexpr std::string_view kMainId = "main";

// The account's database with its journal, and its label file; what cannot be deleted stays.
void delete_account_files(const std::filesystem::path& data_dir, btc::Network network,
                          const std::string& id) {
  std::error_code ec;
  const auto db = wallet::wallet_db_path(data_dir, network, id);
  std::filesystem::remove(db, ec);
  std::filesystem::remove(db.string() + "-journal", ec);
  std::filesystem::remove(wallet::labels_path(data_dir, network, id), ec);
}

}  // namespace

CommandReply list_accounts(AppContext& app, const Json&) {
  auto inner = app.state.inner.lock();
  auto session = session_gate(*inner, app.state.services.clock, true);
  if (!session) return CommandReply::failure(session.error());
  return accounts_view_response(wallet::accounts_view(**session));
}

CommandReply select_account(AppContext& app, const Json& args) {
  CommandArgs a("select_account", args);
  auto id = a.text("id");
  if (auto failed = a.failure()) return *failed;

  AppState& state = app.state;
  InnerLock inner(state.inner);
  replace_pending_send(**inner, std::nullopt);
  auto session = session_gate(**inner, state.services.clock, true);
  if (!session) return CommandReply::failure(session.error());
  auto account = find_account(**session, *id);
  if (!account) return CommandReply::failure_message(msg::AccountNotFound);
  if (auto opened = open_account_wallets(state, inner, {*account}); !opened)
    return CommandReply::failure(opened.error());
  // Looked up again: `inner` was let go while the files were read.
  session = session_gate(**inner, state.services.clock, true);
  if (!session) return CommandReply::failure(session.error());
  if (!find_account(**session, *id)) return CommandReply::failure_message(msg::AccountNotFound);
  (*session)->active = *id;
  return wallet_view_reply(wallet_view_text(**session, *id));
}

CommandReply remove_account(AppContext& app, const Json& args) {
  CommandArgs a("remove_account", args);
  auto id = a.text("id");
  auto password = a.secret("password");
  if (auto failed = a.failure()) return *failed;
  if (*id == kMainId) return CommandReply::failure_message(msg::MainAccountNotRemovable);

  AppState& state = app.state;
  auto checked = check_password(app, *password);
  if (!checked) return CommandReply::failure(checked.error());
  checked->vault.secret = {};

  auto list = lock_account_list(state);
  InnerLock inner(state.inner);
  replace_pending_send(**inner, std::nullopt);
  auto session = session_gate_since(**inner, state.services.clock, checked->epoch);
  if (!session) return CommandReply::failure(session.error());
  if ((*session)->lock_text) return CommandReply::failure_message(msg::AccountListLocked);
  auto remaining = wallet::accounts_except((*session)->accounts, *id);
  if (remaining.size() == (*session)->accounts.size())
    return CommandReply::failure_message(msg::AccountNotFound);
  auto written = write_session_list(state, inner, remaining);
  if (!written) return CommandReply::failure(written.error());

  wallet::UnlockedWallet& w = **written;
  const auto network = w.network;
  w.accounts = std::move(remaining);
  std::shared_ptr<wallet::AccountStore> store;
  if (auto it = w.wallets.find(*id); it != w.wallets.end()) store = it->second.store;
  w.wallets.erase(*id);
  w.labels.erase(*id);
  w.scanned.erase(*id);
  (*inner)->seen_scripts.erase(*id);
  if (w.active == *id) w.active = std::string(kMainId);
  auto view = wallet::accounts_view(w);
  inner.reset();
  if (app.write_widget) app.write_widget(state);
  // No write still under way may bring a file of the account back: a database write ends before
  // the store closes, and a label writer that read the book before it went holds the label lock.
  if (store) store->close();
  { std::lock_guard labels(state.labels_lock); }
  delete_account_files(state.data_dir, network, *id);
  return accounts_view_response(view);
}

CommandReply trust_account_list(AppContext& app, const Json& args) {
  CommandArgs a("trust_account_list", args);
  auto password = a.secret("password");
  if (auto failed = a.failure()) return *failed;

  AppState& state = app.state;
  auto checked = check_password(app, *password);
  if (!checked) return CommandReply::failure(checked.error());
  checked->vault.secret = {};

  auto list = lock_account_list(state);
  btc::Network network;
  SecureBytes mac_key;
  {
    auto inner = state.inner.lock();
    auto session = session_gate_since(*inner, state.services.clock, checked->epoch);
    if (!session) return CommandReply::failure(session.error());
    if (!(*session)->held_aside) return CommandReply::failure_message(msg::NoOlderAccountList);
    network = (*session)->network;
    mac_key = (*session)->mac_key.clone();
  }
  // The file on disk, not the names held aside: what is taken over is what the file holds now.
  auto read = wallet::read_account_list(wallet::account_list_path(state.data_dir, network),
                                        mac_key.span(), network);
  if (!read) return CommandReply::failure(read.error());

  InnerLock inner(state.inner);
  auto session = session_gate_since(**inner, state.services.clock, checked->epoch);
  if (!session) return CommandReply::failure(session.error());
  wallet::UnlockedWallet& held = **session;
  const std::uint64_t before = held.generation;
  if (held.generation < read->generation ||
      held.generation == std::numeric_limits<std::uint64_t>::max())
    held.generation = read->generation;
  auto written = write_session_list(state, inner, read->accounts);
  if (!written) {
    if (!written.error().is_locked()) (*inner)->wallet->generation = before;
    return CommandReply::failure(written.error());
  }
  wallet::UnlockedWallet& w = **written;
  w.accounts = read->accounts;
  w.lock_text.reset();
  w.held_aside.reset();
  // An account whose wallet does not open stays listed without it.
  if (auto opened = open_account_wallets(state, inner, read->accounts);
      !opened && opened.error().is_locked())
    return CommandReply::failure(opened.error());
  return accounts_view_response(wallet::accounts_view(*(*inner)->wallet));
}

}  // namespace tarnovell::commands
