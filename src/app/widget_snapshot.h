// The snapshot file that tarnovell-widget reads: the jars of the unlocked wallet, written only
// while the wallet is unlocked and the widget is switched on.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "session/app_state.h"

namespace tarnovell {

// A changed snapshot is written at once; an unchanged one is rewritten only after this long.
inline constexpr std::uint64_t kWidgetRewriteSeconds = 600;

// True when both lists hold the same jars in the same order (progress compared exactly).
bool same_widget_jars(const std::vector<WidgetJar>& a, const std::vector<WidgetJar>& b);

// The jars of the session in account-list order; jars whose wallet is not loaded are left out.
// Balances and goals only when `show_amounts`.
std::vector<WidgetJar> widget_jars(const wallet::UnlockedWallet& wallet, bool show_amounts);

// The compact file content: at, lang, unit, theme, jars. A progress that is not a finite
// number (a goal of 0) is written as 0, which the widget's reader accepts.
std::string widget_json(const WidgetSnapshot& snap, std::int64_t at);

// Rebuilds the snapshot and writes widget.json when it changed (then asks the widget to reload)
// or when the last write is 600 s old. Does nothing while locked or with the widget off. Takes
// `inner` and `widget` itself, so the caller holds neither; the file is written after both are
// released. Failures are swallowed: the next call tries again.
void write_widget_snapshot(AppState& state);

// Deletes widget.json (on the background runner, after the writes before it), asks the widget to
// reload and forgets the last snapshot. The caller holds `widget`.
void remove_widget_snapshot(AppState& state, WidgetState& widget);

}  // namespace tarnovell
