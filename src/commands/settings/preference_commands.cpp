#include "commands/settings/preference_commands.h"

#include "base/json.h"
#include "base/messages.h"
#include "net/net_context.h"
#include "net/tor/tor_control.h"
#include "session/app_context.h"
#include "session/command_call.h"
#include "session/session.h"
#include "session/settings_change.h"
#include "session/task_runtime.h"
#include "session/vault_open.h"
#include "wallet/checks/text_checks.h"

namespace tarnovell::commands {
namespace {

Json current_tor_state(net::TorSlot& tor) {
  net::TorState state = tor.lock()->state;
  return net::serialize_tor_state(state);
}

}  // namespace

Result<void> apply_preferences(AppContext& app, const PreferenceChange& change) {
  if (change.language && *change.language != "de" && *change.language != "en")
    return fail_message(msg::LanguageUnsupported);
  if (change.unit && *change.unit != "sats" && *change.unit != "btc")
    return fail_message(msg::UnitUnsupported);
  auto saved = change_settings(app.state, [&](Settings& s) {
    if (change.language) s.language = *change.language;
    if (change.show_blocks) s.show_blocks = *change.show_blocks;
    if (change.unit) s.unit = *change.unit;
    if (change.auto_update) s.auto_update = *change.auto_update;
  });
  if (!saved) return saved;
  // The widget shows language and unit.
  if (app.write_widget) app.write_widget(app.state);
  return {};
}

CommandReply set_preferences(AppContext& app, const Json& args) {
  CommandArgs a("set_preferences", args);
  PreferenceChange change;
  auto language = a.optional_text("language");
  auto show_blocks = a.optional_bool("showBlocks");
  auto unit = a.optional_text("unit");
  auto auto_update = a.optional_bool("autoUpdate");
  if (auto failed = a.failure()) return *failed;
  return reply(apply_preferences(app, {*language, *show_blocks, *unit, *auto_update}));
}

CommandReply set_fiat(AppContext& app, const Json& args) {
  CommandArgs a("set_fiat", args);
  auto currency = a.text("currency");
  if (auto failed = a.failure()) return *failed;
  std::string code;  // empty: fiat values off, not checked
  if (!currency->empty()) {
    auto checked = wallet::check_currency(*currency);
    if (!checked) return CommandReply::failure(checked.error());
    code = std::move(*checked);
  }
  return reply(change_settings(app.state, [&](Settings& s) { s.fiat = code; }));
}

CommandReply set_tor(AppContext& app, const Json& args) {
  CommandArgs a("set_tor", args);
  auto enabled = a.boolean("enabled");
  auto password = a.optional_secret("password");
  if (auto failed = a.failure()) return *failed;
  AppState& state = app.state;
  {
    auto inner = state.inner.lock();
    if (auto gate = session_gate(*inner, state.services.clock, true); !gate)
      return CommandReply::failure(gate.error());
  }
  if (!*enabled) {
    // Switching off asks for the password; switching on does not.
    std::string_view given = *password ? (*password)->view() : std::string_view();
    auto opened = app.runtime.run_blocking([&] { return open_vault(state, given, app.sleep); });
    if (!opened) return CommandReply::failure(opened.error());
    opened->secret = {};
  }
  Settings changed;
  std::uint64_t ticket = 0;
  {
    // The sidecar starts before the setting says so and stops after, both without `inner`; its
    // state shows in the slot whether or not the file below can be written.
    std::lock_guard switching(state.tor_lock);
    if (*enabled) net::start_tor(app.net.tor, state.data_dir);
    {
      auto inner = state.inner.lock();
      if (inner->settings.tor != *enabled) {
        ++inner->server_generation;
        app.net.operations.end_all();
      }
      inner->settings.tor = *enabled;
      changed = inner->settings;
      state.copy_settings(*inner);
      ticket = state.settings_file.ticket();
    }
    if (!*enabled) net::stop_tor(app.net.tor);
  }
  auto saved = save_settings(state.data_dir, changed, state.settings_file, ticket);
  if (!saved) return CommandReply::failure(saved.error());
  return CommandReply::success(current_tor_state(app.net.tor));
}

CommandReply tor_status(AppContext& app, const Json&) {
  return CommandReply::success(current_tor_state(app.net.tor));
}

CommandReply screen_captured(AppContext&, const Json&) {
  return CommandReply::success(false);
}

CommandReply ramp_link(AppContext&, const Json& args) {
  CommandArgs a("ramp_link", args);
  auto sell = a.boolean("sell");
  if (auto failed = a.failure()) return *failed;
  return CommandReply::failure_message(msg::BuyingNotEnabled);
}

}  // namespace tarnovell::commands
