#include "session/settings_change.h"

namespace tarnovell {
namespace {

template <class T>
void undo_field(T Settings::*field, Settings& now, const Settings& before, const Settings& after) {
  if (before.*field != after.*field && now.*field == after.*field) now.*field = before.*field;
}

}  // namespace

void undo_settings_change(Settings& now, const Settings& before, const Settings& after) {
  undo_field(&Settings::server, now, before, after);
  undo_field(&Settings::tor, now, before, after);
  undo_field(&Settings::fiat, now, before, after);
  undo_field(&Settings::language, now, before, after);
  undo_field(&Settings::show_blocks, now, before, after);
  undo_field(&Settings::unit, now, before, after);
  undo_field(&Settings::main_name, now, before, after);
  undo_field(&Settings::auto_update, now, before, after);
  undo_field(&Settings::tray, now, before, after);
  undo_field(&Settings::notify, now, before, after);
  undo_field(&Settings::sound, now, before, after);
  undo_field(&Settings::widget, now, before, after);
  undo_field(&Settings::widget_amounts, now, before, after);
}

Result<void> change_settings(AppState& state, const std::function<void(Settings&)>& edit) {
  Settings before, after;
  std::uint64_t ticket = 0;
  {
    auto inner = state.inner.lock();
    before = inner->settings;
    edit(inner->settings);
    after = inner->settings;
    if (after.server != before.server || after.tor != before.tor) ++inner->server_generation;
    state.copy_settings(*inner);
    ticket = state.settings_file.ticket();
  }
  auto saved = save_settings(state.data_dir, after, state.settings_file, ticket);
  if (!saved) {
    auto inner = state.inner.lock();
    undo_settings_change(inner->settings, before, after);
    state.copy_settings(*inner);
  }
  return saved;
}

}  // namespace tarnovell
