#include "commands/session/session_commands.h"

#include <cstdlib>
#include <system_error>

#include "base/messages.h"
#include "base/secure_random.h"
#include "btc/bip39.h"
#include "net/net_context.h"
#include "net/tor/tor_control.h"
#include "net/transport/server_address.h"
#include "session/app_context.h"
#include "session/command_call.h"
#include "session/session.h"
#include "session/task_runtime.h"
#include "session/vault_open.h"
#include "wallet/checks/parse_network.h"
#include "wallet/vault/password_policy.h"
#include "wallet/vault/quick_unlock_file.h"
#include "wallet/vault/vault_file.h"
#include "wallet/vault/wallet_keys.h"

namespace tarnovell::commands {
namespace fs = std::filesystem;

namespace {

// The block explorer for links while no own server is set and Tor is off.
constexpr std::string_view kExplorerBase = "https://mempool.space";

bool is_regular(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

std::optional<std::string> explorer(btc::Network n) {
  switch (n) {
    case btc::Network::Bitcoin:
      return std::string(kExplorerBase);
    case btc::Network::Testnet4:
      return std::string(kExplorerBase) + "/testnet4";
    case btc::Network::Signet:
      return std::string(kExplorerBase) + "/signet";
    case btc::Network::Regtest:
      return std::string();
    default:
      return std::nullopt;
  }
}

// The shared body of creation and restore; holds vault_lock throughout.
Result<void> create_wallet_files(AppContext& app, const wallet::VaultSecret& secret,
                                 std::string_view password, btc::Network network) {
  AppState& state = app.state;
  std::lock_guard vault(state.vault_lock);
  const fs::path vault_path = state.data_dir / wallet::kVaultFile;
  if (is_regular(vault_path)) return fail_message(msg::WalletExists);
  if (auto ok = wallet::check_new_password(password); !ok) return ok;
  // Leftovers of an earlier wallet; a secret-store item that stays is overwritten or never read.
  (void)remove_wallet_files(state.data_dir, state.services.secrets);
  auto session = app.runtime.run_blocking([&] { return open_session(state, secret, network); });
  if (!session) return fail(session.error());
  auto written = app.runtime.run_blocking(
      [&] { return wallet::write_vault_file(vault_path, secret, password, network); });
  if (!written) return written;
  {
    auto inner = state.inner.lock();
    lock_session(*inner);
    install_session(app, *inner, std::move(*session));
  }
  if (app.write_widget) app.write_widget(state);
  return {};
}

}  // namespace

Result<wallet::UnlockedWallet> open_session(AppState& state, const wallet::VaultSecret& secret,
                                            btc::Network network) {
  std::optional<std::string> main_name = state.inner.lock()->settings.main_name;
  auto master = wallet::derive_master_key(secret, network);
  if (!master) return fail(master.error());
  auto keys = wallet::derive_wallet_keys(*master);
  if (!keys) return fail(keys.error());
  return wallet::load_unlocked_wallet(state.data_dir, std::move(*keys), std::move(main_name),
                                      state.services.secrets);
}

Result<wallet::UnlockedWallet> open_session(AppState& state, wallet::WalletKeys keys) {
  std::optional<std::string> main_name = state.inner.lock()->settings.main_name;
  return wallet::load_unlocked_wallet(state.data_dir, std::move(keys), std::move(main_name),
                                      state.services.secrets);
}

void install_session(AppContext& app, AppInner& inner, wallet::UnlockedWallet w) {
  ++inner.epoch;
  // The session before this one ends with its scans.
  app.net.operations.end_all();
  inner.seen_scripts.clear();
  inner.wallet = std::move(w);
  inner.last_activity = app.state.services.clock.now();
}

std::vector<std::string> remove_wallet_files(const fs::path& data_dir,
                                             const wallet::SecretStore& secrets) {
  std::vector<std::string> left;
  if (!wallet::delete_quick_unlock_item(data_dir / wallet::kQuickUnlockFile, secrets))
    left.emplace_back(wallet::kQuickSecretService);
  std::error_code ec;
  fs::directory_iterator it(data_dir, ec);
  if (ec) return left;
  for (const auto& e : it) {
    const std::string name = e.path().filename().string();
    auto starts = [&](std::string_view p) { return name.rfind(p, 0) == 0; };
    const bool wallet_file = starts("wallet-") || starts("acct-") || starts("accounts-") ||
                             starts("labels-") || starts("vault.") ||
                             name.find(".tmp") != std::string::npos || name == "throttle.json" ||
                             name == "prices.json";
    if (wallet_file && is_regular(e.path())) fs::remove(e.path(), ec);
  }
  return left;
}

CommandReply unlock(AppContext& app, const Json& args) {
  CommandArgs a("unlock", args);
  auto password = a.secret("password");
  if (auto failed = a.failure()) return *failed;
  auto opened =
      app.runtime.run_blocking([&] { return open_vault(app.state, password->view(), app.sleep); });
  if (!opened) return CommandReply::failure(opened.error());
  auto session = app.runtime.run_blocking(
      [&] { return open_session(app.state, opened->secret, opened->network); });
  opened->secret = {};
  if (!session) return CommandReply::failure(session.error());
  {
    auto inner = app.state.inner.lock();
    inner->wallet.reset();
    install_session(app, *inner, std::move(*session));
  }
  if (app.write_widget) app.write_widget(app.state);
  return CommandReply::success();
}

CommandReply status(AppContext& app, const Json&) {
  AppState& state = app.state;
  // Asking the reader may block on the bus: before inner is taken.
  Json touch_id = nullptr;
  if (is_regular(state.data_dir / wallet::kQuickUnlockFile))
    touch_id = true;
  else if (app.biometric.available && app.biometric.available())
    touch_id = false;
  auto inner = state.inner.lock();
  const bool unlocked = static_cast<bool>(session_gate(*inner, state.services.clock, false));
  const fs::path vault_path = state.data_dir / wallet::kVaultFile;
  auto network = read_vault_network(vault_path);
  const Settings& s = inner->settings;

  Json j = Json::object();
  j["has_wallet"] = is_regular(vault_path);
  j["unlocked"] = unlocked;
  j["network"] = network ? Json(btc::network_name(*network)) : Json(nullptr);
  j["server"] = network ? Json(net::server_url(s.server, s.tor, *network)) : Json(nullptr);
  std::optional<std::string> ex;
  if (network && !s.tor && !s.server) ex = explorer(*network);
  j["explorer"] = ex ? Json(*ex) : Json(nullptr);
  net::TorState tor = app.net.tor.lock()->state;
  j["tor"] = net::serialize_tor_state(tor);
  j["fiat"] = s.fiat;
  j["language"] = s.language ? Json(*s.language) : Json(nullptr);
  j["show_blocks"] = s.show_blocks;
  j["unit"] = s.unit == "btc" ? "btc" : "sats";
  j["auto_update"] = s.auto_update;
  j["ramp"] = false;
  j["touch_id"] = std::move(touch_id);
  Json mac = Json::object();
  mac["tray"] = s.tray;
  mac["notify"] = s.notify;
  mac["sound"] = s.sound;
  mac["widget"] = s.widget;
  mac["widget_amounts"] = s.widget_amounts;
  j["mac"] = std::move(mac);
  return CommandReply::success(std::move(j));
}

CommandReply generate_mnemonic(AppContext& app, const Json& args) {
  CommandArgs a("generate_mnemonic", args);
  auto words = a.unsigned32("words");
  if (auto failed = a.failure()) return *failed;
  if (*words != 12 && *words != 24) return CommandReply::failure_message(msg::MnemonicWords);
  SecureBytes entropy(*words == 12 ? 16 : 32);
  secure_random(entropy.span());
  auto m = btc::mnemonic_from_entropy(entropy.span());
  if (!m) std::abort();  // 16 or 32 bytes always encode
  SecureString phrase = m->sentence();
  Json out = Json::array();
  for (std::size_t i = 0; i < m->word_count(); ++i)
    out.push_back(std::string(btc::bip39_english_words()[m->index(i)]));
  auto inner = app.state.inner.lock();
  inner->pending_mnemonic = PendingMnemonic{std::move(phrase), app.state.services.clock.now()};
  return CommandReply::success(std::move(out));
}

CommandReply wordlist(AppContext&, const Json&) {
  Json out = Json::array();
  for (std::string_view w : btc::bip39_english_words()) out.push_back(std::string(w));
  return CommandReply::success(std::move(out));
}

CommandReply create_wallet(AppContext& app, const Json& args) {
  CommandArgs a("create_wallet", args);
  auto password = a.secret("password");
  auto network_name = a.text("network");
  auto passphrase = a.secret("passphrase");
  if (auto failed = a.failure()) return *failed;

  auto network = wallet::parse_network(*network_name);
  if (!network) return CommandReply::failure(network.error());
  if (auto ok = wallet::check_new_password(password->view()); !ok) return reply(ok);
  std::optional<PendingMnemonic> pending;
  {
    auto inner = app.state.inner.lock();
    expire_pending_mnemonic(*inner, app.state.services.clock);
    pending = std::move(inner->pending_mnemonic);
    inner->pending_mnemonic.reset();
  }
  if (!pending) return CommandReply::failure_message(msg::NoPendingPhrase);
  wallet::VaultSecret secret{std::move(pending->phrase), std::move(*passphrase)};
  return reply(create_wallet_files(app, secret, password->view(), *network));
}

CommandReply restore_wallet(AppContext& app, const Json& args) {
  CommandArgs a("restore_wallet", args);
  auto phrase = a.secret("phrase");
  auto passphrase = a.secret("passphrase");
  auto password = a.secret("password");
  auto network_name = a.text("network");
  if (auto failed = a.failure()) return *failed;

  auto network = wallet::parse_network(*network_name);
  if (!network) return CommandReply::failure(network.error());
  auto m = wallet::parse_mnemonic(phrase->view());
  if (!m) return CommandReply::failure(m.error());
  wallet::VaultSecret secret{m->sentence(), std::move(*passphrase)};
  return reply(create_wallet_files(app, secret, password->view(), *network));
}

CommandReply password_strength(AppContext&, const Json& args) {
  CommandArgs a("password_strength", args);
  auto password = a.secret("password");
  if (auto failed = a.failure()) return *failed;
  return CommandReply::success(
      password_strength_json(wallet::password_strength_of(password->view())));
}

}  // namespace tarnovell::commands
