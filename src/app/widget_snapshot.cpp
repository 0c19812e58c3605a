#include "app/widget_snapshot.h"

#include <cmath>
#include <system_error>

#include "base/atomic_file.h"
#include "base/json.h"

namespace tarnovell {

bool same_widget_jars(const std::vector<WidgetJar>& a, const std::vector<WidgetJar>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i].progress != b[i].progress || a[i].name != b[i].name || a[i].id != b[i].id ||
        a[i].balance != b[i].balance || a[i].goal != b[i].goal) {
      return false;
    }
  }
  return true;
}

std::vector<WidgetJar> widget_jars(const wallet::UnlockedWallet& wallet, bool show_amounts) {
  std::vector<WidgetJar> jars;
  for (const auto& a : wallet.accounts) {
    const auto* jar = std::get_if<wallet::kind::Jar>(&a.kind);
    auto open = wallet.wallets.find(a.id);
    if (!jar || open == wallet.wallets.end()) continue;
    const std::uint64_t balance = open->second.wallet.balance().total();
    WidgetJar j;
    j.id = std::to_string(jar->index);
    j.name = a.name;
    j.progress = static_cast<double>(balance) / static_cast<double>(jar->goal);
    if (show_amounts) {
      j.balance = balance;
      j.goal = jar->goal;
    }
    jars.push_back(std::move(j));
  }
  return jars;
}

std::string widget_json(const WidgetSnapshot& snap, std::int64_t at) {
  Json jars = Json::array();
  for (const auto& j : snap.jars) {
    Json o = Json::object();
    o["id"] = j.id;
    o["name"] = j.name;
    o["progress"] = std::isfinite(j.progress) ? j.progress : 0.0;
    if (j.balance) o["balance"] = *j.balance;
    if (j.goal) o["goal"] = *j.goal;
    jars.push_back(std::move(o));
  }
  Json doc = Json::object();
  doc["at"] = at < 0 ? 0 : at;
  doc["lang"] = snap.lang;
  doc["unit"] = snap.unit;
  doc["theme"] = snap.theme;
  doc["jars"] = std::move(jars);
  return json_compact(doc);
}

namespace {

// File writes leave the caller's thread when the state has a background runner: some callers run
// on the main thread.
void run_file_io(AppState& state, std::function<void()> io) {
  if (state.services.background) {
    state.services.background(std::move(io));
  } else {
    io();
  }
}

}  // namespace

void write_widget_snapshot(AppState& state) {
  if (!state.services.widget_file) return;
  std::string content;
  bool changed = false;
  std::uint64_t ticket = 0;
  std::optional<WidgetSnapshot> before;
  std::uint64_t before_at = 0;
  {
    auto inner = state.inner.lock();
    if (!inner->wallet || !inner->settings.widget) return;
    auto widget = state.widget.lock();
    WidgetSnapshot snap;
    snap.jars = widget_jars(*inner->wallet, inner->settings.widget_amounts && !widget->hidden);
    snap.lang = widget->en ? "en" : "de";
    snap.unit = inner->settings.unit;
    snap.theme = widget->theme;
    std::int64_t now_signed = state.services.clock.unix_now();
    std::uint64_t now = now_signed < 0 ? 0 : static_cast<std::uint64_t>(now_signed);

    const auto& last = widget->last;
    changed = !last || last->lang != snap.lang || last->unit != snap.unit ||
              last->theme != snap.theme || !same_widget_jars(last->jars, snap.jars);
    if (!changed && now < widget->written_at + kWidgetRewriteSeconds) return;

    content = widget_json(snap, static_cast<std::int64_t>(now));
    ticket = state.widget_file.ticket();
    // Counted as written now; a failed write puts the old memory back, so the next call tries
    // again.
    before = std::move(widget->last);
    before_at = widget->written_at;
    widget->last = std::move(snap);
    widget->written_at = now;
    widget->ticket = ticket;
  }
  run_file_io(state, [&state, path = *state.services.widget_file, ticket, changed,
                      content = std::move(content), before = std::move(before), before_at] {
    std::error_code ec;
    std::filesystem::create_directories(path.parent_path(), ec);
    if (!state.widget_file.write(path, ticket, content)) {
      auto widget = state.widget.lock();
      if (widget->ticket == ticket) {
        widget->last = before;
        widget->written_at = before_at;
      }
      return;
    }
    if (changed && state.services.reload_widgets) state.services.reload_widgets();
  });
}

void remove_widget_snapshot(AppState& state, WidgetState& widget) {
  const std::uint64_t ticket = state.widget_file.ticket();
  widget.last.reset();
  widget.ticket = ticket;
  run_file_io(state, [&state, ticket] {
    if (state.services.widget_file) state.widget_file.remove(*state.services.widget_file, ticket);
    if (state.services.reload_widgets) state.services.reload_widgets();
  });
}

}  // namespace tarnovell
