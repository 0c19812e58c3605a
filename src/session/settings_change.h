// How a command changes the settings: in memory under `inner`, then written to settings.json
// with `inner` released (the main thread's commands take it and must not wait for the disk),
// ordered by the settings file's tickets. A change whose write fails is taken back, so that a
// command that answers with a failure leaves the settings as they were.
#pragma once

#include <functional>

#include "base/app_error.h"
#include "session/app_state.h"

namespace tarnovell {

// Applies `edit` to the settings and saves them. When the save fails, every field that `edit`
// changed and that still holds the value it set is given its earlier value back; the answer is
// the save's error. A change of the server or the Tor switch moves the session's server
// generation.
Result<void> change_settings(AppState& state, const std::function<void(Settings&)>& edit);

// Within `inner`: the fields that differ between `before` and `after` and that `now` still holds
// as `after` has them are set back to `before`.
void undo_settings_change(Settings& now, const Settings& before, const Settings& after);

}  // namespace tarnovell
