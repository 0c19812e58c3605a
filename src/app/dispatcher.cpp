#include "app/dispatcher.h"

#include <algorithm>

#include "app/shell_commands.h"
#include "base/messages.h"
#include "commands/account_commands.h"
#include "commands/account_list_commands.h"
#include "commands/fee_suggestions.h"
#include "commands/fiat_commands.h"
#include "commands/hw_commands.h"
#include "commands/inheritance_kit.h"
#include "commands/jar_discovery.h"
#include "commands/key_codes_command.h"
#include "commands/label_commands.h"
#include "commands/message_commands.h"
#include "commands/preference_commands.h"
#include "commands/proof_command.h"
#include "commands/psbt_import.h"
#include "commands/receive_command.h"
#include "commands/recent_blocks.h"
#include "commands/recipient_parse.h"
#include "commands/seed_qr.h"
#include "commands/send_commands.h"
#include "commands/server_commands.h"
#include "commands/session_commands.h"
#include "commands/shared_account_commands.h"
#include "commands/sync_commands.h"
#include "commands/touch_id_commands.h"
#include "commands/update_commands.h"
#include "commands/vault_commands.h"
#include "commands/view_commands.h"

namespace tarnovell {
namespace {

constexpr CommandRun T = CommandRun::task;
constexpr CommandRun M = CommandRun::main_thread;

constexpr std::array<CommandEntry, 71> kCommands{{
    {"broadcast_ready", T, commands::broadcast_ready},
    {"cancel_send", T, cancel_send},
    {"change_password", T, commands::change_password},
    {"check_update", T, commands::check_update},
    {"confirm_send", T, commands::confirm_send},
    {"create_hardware_account", T, commands::create_hardware_account},
    {"create_inheritance", T, commands::create_inheritance},
    {"create_jar", T, commands::create_jar},
    {"create_multisig", T, commands::create_multisig},
    {"create_standard", T, commands::create_standard},
    {"create_vault", T, commands::create_vault},
    {"create_wallet", T, commands::create_wallet},
    {"disable_touch_id", T, commands::disable_touch_id},
    {"discover_jars", T, commands::discover_jars},
    {"enable_touch_id", T, commands::enable_touch_id},
    {"export_labels", T, commands::export_labels},
    {"fees", T, commands::fees},
    {"fiat", T, commands::fiat},
    {"generate_mnemonic", T, commands::generate_mnemonic},
    {"hw_cosigner_key", T, commands::hw_cosigner_key},
    {"hw_devices", T, commands::hw_devices},
    {"hw_show_address", T, commands::hw_show_address},
    {"import_account", T, commands::import_account},
    {"import_labels", T, commands::import_labels},
    {"import_psbt", T, commands::import_psbt},
    {"inheritance_kit", T, commands::inheritance_kit},
    {"install_update", T, commands::install_update},
    {"key_codes", T, commands::key_codes},
    {"list_accounts", T, commands::list_accounts},
    {"lock", T, lock_command},
    {"mac_event", M, mac_event},
    {"mac_ui", M, mac_ui},
    {"parse_recipient", T, commands::parse_recipient},
    {"password_strength", T, commands::password_strength},
    {"pending_psbt", T, commands::pending_psbt},
    {"prepare_bump", T, commands::prepare_bump},
    {"prepare_send", T, commands::prepare_send},
    {"ramp_link", T, commands::ramp_link},
    {"receive", T, commands::receive},
    {"recent_blocks", T, commands::recent_blocks},
    {"remove_account", T, commands::remove_account},
    {"rename_account", T, commands::rename_account},
    {"restore_wallet", T, commands::restore_wallet},
    {"reveal_mnemonic", T, commands::reveal_mnemonic},
    {"screen_captured", T, commands::screen_captured},
    {"seed_qr", T, commands::seed_qr},
    {"select_account", T, commands::select_account},
    {"set_fiat", T, commands::set_fiat},
    {"set_frozen", T, commands::set_frozen},
    {"set_jar_goal", T, commands::set_jar_goal},
    {"set_label", T, commands::set_label},
    {"set_mac_preferences", T, set_mac_preferences},
    {"set_preferences", T, commands::set_preferences},
    {"set_server", T, commands::set_server},
    {"set_tor", T, commands::set_tor},
    {"sign_message", T, commands::sign_message},
    {"status", T, commands::status},
    {"sync", T, commands::sync},
    {"sync_jars", T, commands::sync_jars},
    {"take_opened", M, take_opened},
    {"tor_status", T, commands::tor_status},
    {"trust_account_list", T, commands::trust_account_list},
    {"tx_flow", T, commands::tx_flow},
    {"tx_price", T, commands::tx_price},
    {"unlock", T, commands::unlock},
    {"unlock_touch_id", T, commands::unlock_touch_id},
    {"verify_message", T, commands::verify_message},
    {"verify_tx", T, commands::verify_tx},
    {"wallet_view", T, commands::wallet_view},
    {"wipe", T, commands::wipe},
    {"wordlist", T, commands::wordlist},
}};

}  // namespace

const std::array<CommandEntry, 71>& command_table() {
  return kCommands;
}

const CommandEntry* find_command(std::string_view name) {
  auto it = std::lower_bound(kCommands.begin(), kCommands.end(), name,
                             [](const CommandEntry& e, std::string_view n) { return e.name < n; });
  return it != kCommands.end() && it->name == name ? &*it : nullptr;
}

bool dispatch_command(AppContext& app, BridgeCall call) {
  const CommandEntry* e = find_command(call.command);
  if (!e) {
    wipe_json_strings(call.args);
    return false;
  }
  // The arguments may hold a password or phrase: wiped once the body is done with them.
  if (e->run == CommandRun::main_thread) {
    CommandReply r = e->body(app, call.args);
    wipe_json_strings(call.args);
    call.reply(std::move(r));
    return true;
  }
  CommandBody body = e->body;
  app.runtime.spawn([&app, body, call = std::move(call)]() mutable {
    CommandReply r = body(app, call.args);
    wipe_json_strings(call.args);
    call.reply(std::move(r));
  });
  return true;
}

}  // namespace tarnovell
