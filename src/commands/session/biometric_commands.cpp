#include "commands/session/biometric_commands.h"

#include <cstdio>
#include <mutex>
#include <system_error>

#include "base/file_read.h"
#include "base/hex.h"
#include "base/messages.h"
#include "btc/descriptor.h"
#include "commands/session/biometric_prompt.h"
#include "commands/session/session_commands.h"
#include "session/app_context.h"
#include "session/command_call.h"
#include "session/session.h"
#include "session/task_runtime.h"
#include "session/vault_open.h"
#include "wallet/checks/parse_network.h"
#include "wallet/vault/account_key.h"
#include "wallet/vault/quick_unlock_file.h"

namespace tarnovell::commands {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kQuickKeyBytes = 32;

// The check with the backend the shell gave; none means no reader on this machine. Blocks.
wallet::BiometricCheck prompt(AppContext& app, wallet::BiometricPurpose purpose) {
  if (!app.biometric.evaluate) return AppError::message(msg::TouchIdUnavailable);
  return biometric_prompt(app.state, app.biometric, purpose);
}

// Hex digits of either case: the fingerprint is read as a number, however it was written.
bool quick_fingerprint_hex(std::string_view s) {
  for (char c : s)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  return true;
}

// Keys of the viewing session from the payload; a message for an unknown network or a refused
// cosigner key, nullopt for anything else that is off (the caller answers "no longer set up").
std::optional<Result<wallet::WalletKeys>> keys_from_plain(const wallet::QuickPlain& p) {
  auto network = wallet::parse_network(p.network.view());
  if (!network) return Result<wallet::WalletKeys>(fail(network.error()));
  wallet::WalletKeys keys;
  keys.network = *network;
  if (p.mac.size() != 2 * kQuickKeyBytes) return std::nullopt;
  auto mac = hex_decode_secure(p.mac.view());
  if (!mac) return std::nullopt;
  keys.mac_key = std::move(*mac);
  const std::string_view fp = p.fingerprint.view();
  if (fp.size() != 8 || !quick_fingerprint_hex(fp)) return std::nullopt;
  keys.fingerprint = static_cast<std::uint32_t>(std::stoul(std::string(fp), nullptr, 16));
  auto cosigner = wallet::parse_account_key(p.cosigner.view(), *network);
  if (!cosigner) return Result<wallet::WalletKeys>(fail(cosigner.error()));
  keys.cosigner = std::move(*cosigner);
  if (!btc::parse_descriptor(p.external.view()) || !btc::parse_descriptor(p.internal.view()))
    return std::nullopt;
  keys.external = std::string(p.external.view());
  keys.internal = std::string(p.internal.view());
  return Result<wallet::WalletKeys>(std::move(keys));
}

}  // namespace

CommandReply enable_touch_id(AppContext& app, const Json& args) {
  CommandArgs a("enable_touch_id", args);
  auto password = a.secret("password");
  if (auto failed = a.failure()) return *failed;
  AppState& state = app.state;
  {
    auto inner = state.inner.lock();
    if (auto gate = session_gate(*inner, state.services.clock, true); !gate)
      return CommandReply::failure(gate.error());
  }
  auto opened =
      app.runtime.run_blocking([&] { return open_vault(state, password->view(), app.sleep); });
  if (!opened) return CommandReply::failure(opened.error());
  auto keys = app.runtime.run_blocking([&]() -> Result<wallet::WalletKeys> {
    auto master = wallet::derive_master_key(opened->secret, opened->network);
    opened->secret = {};
    if (!master) return fail(master.error());
    return wallet::derive_wallet_keys(*master);
  });
  if (!keys) return CommandReply::failure(keys.error());

  auto outcome =
      app.runtime.run_blocking([&] { return prompt(app, wallet::BiometricPurpose::Enable); });
  if (auto* e = std::get_if<AppError>(&outcome)) return CommandReply::failure(*e);
  if (std::holds_alternative<wallet::BiometricCancelled>(outcome))
    return CommandReply::success(false);
  const auto& biometry = std::get<std::vector<std::uint8_t>>(outcome);
  const wallet::QuickPlain plain = wallet::quick_plain(*keys);
  auto written = wallet::write_quick_unlock(state.data_dir / wallet::kQuickUnlockFile, plain,
                                            biometry, state.services.secrets);
  if (!written) return CommandReply::failure(written.error());
  return CommandReply::success(true);
}

CommandReply disable_touch_id(AppContext& app, const Json&) {
  (void)wallet::delete_quick_unlock_item(app.state.data_dir / wallet::kQuickUnlockFile,
                                         app.state.services.secrets);
  return CommandReply::success();
}

CommandReply unlock_touch_id(AppContext& app, const Json&) {
  AppState& state = app.state;
  const fs::path path = state.data_dir / wallet::kQuickUnlockFile;
  const auto failure = [](std::string_view text) { return CommandReply::failure_message(text); };
  return app.runtime.run_blocking([&]() -> CommandReply {
    std::lock_guard unlock(state.unlock_lock);
    std::error_code ec;
    if (!fs::exists(path, ec)) return failure(msg::QuickUnlockOff);

    auto outcome = prompt(app, wallet::BiometricPurpose::Unlock);
    if (auto* e = std::get_if<AppError>(&outcome)) return CommandReply::failure(*e);
    if (std::holds_alternative<wallet::BiometricCancelled>(outcome))
      return CommandReply::success(false);
    const auto& biometry = std::get<std::vector<std::uint8_t>>(outcome);

    auto text = read_file(path);
    if (!text) return failure(msg::QuickUnlockGone);
    auto file = wallet::parse_quick_file(*text);
    if (!file || file->v != wallet::kQuickVersion) return failure(msg::QuickUnlockGone);
    // Enrolled fingers changed: whoever added one must not get in with it.
    if (hex_encode(biometry) != file->biometry) {
      (void)wallet::delete_quick_unlock_item(path, state.services.secrets);
      return failure(msg::QuickUnlockFingersChanged);
    }
    auto key = wallet::read_quick_key(*file, state.services.secrets);
    if (!key || !*key || (*key)->size() != kQuickKeyBytes) return failure(msg::QuickUnlockGone);
    auto payload = wallet::decrypt_quick_payload(*file, (**key).span());
    if (!payload) return failure(msg::QuickUnlockGone);
    auto plain = wallet::parse_plain(payload->view());
    if (!plain) return failure(msg::QuickUnlockGone);
    auto keys = keys_from_plain(*plain);
    if (!keys) return failure(msg::QuickUnlockGone);
    if (!*keys) return CommandReply::failure(keys->error());

    auto vault_network = read_vault_network(state.data_dir / wallet::kVaultFile);
    if (!vault_network || *vault_network != (*keys)->network) {
      (void)wallet::delete_quick_unlock_item(path, state.services.secrets);
      return failure(msg::QuickUnlockMismatch);
    }
    auto session = open_session(state, std::move(**keys));
    if (!session) return CommandReply::failure(session.error());
    {
      auto inner = state.inner.lock();
      inner->wallet.reset();
      install_session(app, *inner, std::move(*session));
    }
    if (app.write_widget) app.write_widget(state);
    return CommandReply::success(true);
  });
}

}  // namespace tarnovell::commands
