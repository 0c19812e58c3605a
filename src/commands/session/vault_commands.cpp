#include "commands/session/vault_commands.h"

#include <mutex>
#include <system_error>

#include "base/json.h"
#include "base/messages.h"
#include "base/text_fill.h"
#include "commands/session/session_commands.h"
#include "net/net_context.h"
#include "session/app_context.h"
#include "session/command_call.h"
#include "session/session.h"
#include "session/settings.h"
#include "session/task_runtime.h"
#include "session/vault_open.h"
#include "wallet/accounts/account_list_file.h"
#include "wallet/vault/password_policy.h"
#include "wallet/vault/wallet_keys.h"

namespace tarnovell::commands {
namespace fs = std::filesystem;

namespace {

Result<void> gate(AppState& state) {
  auto inner = state.inner.lock();
  auto g = session_gate(*inner, state.services.clock, true);
  if (!g) return fail(g.error());
  return {};
}

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The anchor items of the wallet's account lists, on every network (the id depends on it, the
// MAC key does not). Answers whether the secret store failed on one.
bool remove_anchors(const wallet::VaultSecret& secret, btc::Network network,
                    const wallet::SecretStore& secrets) {
  auto master = wallet::derive_master_key(secret, network);
  if (!master) return true;
  SecureBytes mac = wallet::account_list_mac_key(*master);
  bool ok = true;
  for (btc::Network n : btc::kAllNetworks) {
    auto removed =
        secrets.remove(wallet::kAnchorService, wallet::account_list_anchor_id(mac.span(), n));
    if (!removed) ok = false;
  }
  return ok;
}

}  // namespace

CommandReply change_password(AppContext& app, const Json& args) {
  CommandArgs a("change_password", args);
  auto current = a.secret("current");
  auto next = a.secret("next");
  if (auto failed = a.failure()) return *failed;
  AppState& state = app.state;
  if (auto ok = wallet::check_new_password(next->view()); !ok) return reply(ok);
  if (auto ok = gate(state); !ok) return reply(ok);
  std::lock_guard vault(state.vault_lock);
  auto opened =
      app.runtime.run_blocking([&] { return open_vault(state, current->view(), app.sleep); });
  if (!opened) return CommandReply::failure(opened.error());
  return reply(app.runtime.run_blocking([&] {
    return wallet::write_vault_file(state.data_dir / wallet::kVaultFile, opened->secret,
                                    next->view(), opened->network);
  }));
}

CommandReply reveal_mnemonic(AppContext& app, const Json& args) {
  CommandArgs a("reveal_mnemonic", args);
  auto password = a.secret("password");
  if (auto failed = a.failure()) return *failed;
  if (auto ok = gate(app.state); !ok) return reply(ok);
  auto opened =
      app.runtime.run_blocking([&] { return open_vault(app.state, password->view(), app.sleep); });
  if (!opened) return CommandReply::failure(opened.error());
  Json words = Json::array();
  const std::string_view s = opened->secret.words.view();
  for (std::size_t i = 0; i < s.size();) {
    while (i < s.size() && is_space(s[i])) ++i;
    std::size_t j = i;
    while (j < s.size() && !is_space(s[j])) ++j;
    if (j > i) words.push_back(std::string(s.substr(i, j - i)));
    i = j;
  }
  return CommandReply::success(std::move(words));
}

CommandReply wipe(AppContext& app, const Json& args) {
  CommandArgs a("wipe", args);
  auto password = a.secret("password");
  if (auto failed = a.failure()) return *failed;
  AppState& state = app.state;
  std::lock_guard vault(state.vault_lock);
  auto opened =
      app.runtime.run_blocking([&] { return open_vault(state, password->view(), app.sleep); });
  if (!opened) return CommandReply::failure(opened.error());

  std::vector<std::string> left;
  if (!app.runtime.run_blocking(
          [&] { return remove_anchors(opened->secret, opened->network, state.services.secrets); }))
    left.emplace_back(wallet::kAnchorService);
  opened->secret = {};

  std::optional<Settings> rewritten;
  std::uint64_t ticket = 0;
  std::error_code vault_ec;
  EndedSession ended;
  {
    auto inner = state.inner.lock();
    ended = take_session(*inner);
    app.net.operations.end_all();
    inner->failed_unlocks = 0;
    Settings& s = inner->settings;
    const bool had_widget = s.widget;
    const bool rewrite = s.widget || s.main_name;
    s.widget = false;
    s.main_name.reset();
    if (rewrite) {
      rewritten = s;
      ticket = state.settings_file.ticket();
    }
    if (had_widget && app.remove_widget) {
      auto w = state.widget.lock();
      app.remove_widget(state, *w);
    }
    // Under `inner`: once the session is locked, no unlock may find the vault.
    (void)fs::remove(state.data_dir / wallet::kVaultFile, vault_ec);
  }
  if (rewritten) (void)save_settings(state.data_dir, *rewritten, state.settings_file, ticket);
  // Writes still under way end before the files go, and none comes after (as for a removal).
  if (ended.wallet)
    for (auto& [id, aw] : ended.wallet->wallets) aw.store->close();
  ended = {};
  { std::lock_guard labels(state.labels_lock); }
  if (vault_ec) return CommandReply::failure(AppError::io(vault_ec));
  // The keyring's items and the wallet's files go without `inner`, as the keyring may wait for
  // its prompt: with the vault gone no unlock can begin, and the vault lock keeps a new wallet
  // out until they are gone.
  for (std::string& item : remove_wallet_files(state.data_dir, state.services.secrets))
    left.push_back(std::move(item));
  // The wallet is gone either way; an item that stayed would outlive it unnoticed.
  if (!left.empty())
    return CommandReply::failure(
        AppError::message(fill_text(msg::WipeSecretLeft, "item", left.front())));
  return CommandReply::success();
}

}  // namespace tarnovell::commands
