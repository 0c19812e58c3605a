#include "app/running.h"

#include <algorithm>
#include <thread>

#include "app/data_dir.h"
#include "app/menu_model.h"
#include "app/startup.h"
#include "app/updater_config.h"
#include "app/widget_snapshot.h"
#include "base/messages.h"
#include "base/text_fill.h"
#include "net/chain/server_pins.h"
#include "net/net_context.h"
#include "net/tor/tor_control.h"
#include "platform/biometric.h"
#include "platform/download_dir.h"
#include "platform/secret_service.h"
#include "session/frontend_state.h"
#include "session/task_runtime.h"

namespace tarnovell {
namespace {

void refresh_menus(Running& r) {
  Ui ui = *r.frontend.ui.lock();
  r.backend.set_menu_bar(build_menu_bar(ui));
  if (r.backend.tray_visible()) r.backend.show_tray(build_tray_menu(ui));
}

void set_tray_visible(Running& r, bool on) {
  if (!on) return r.backend.hide_tray();
  if (r.backend.tray_visible()) return;
  Ui ui = *r.frontend.ui.lock();
  r.backend.show_tray(build_tray_menu(ui));
}

}  // namespace

void Running::stop() {
  runtime.reset();
  net::stop_tor(net.tor);
}

Expected<std::filesystem::path, std::string> setup_running(
    Running& r, const platform::DesktopBackend& backend,
    const std::optional<std::filesystem::path>& data_home, hw::HidBus bus) {
  r.backend = backend;
  auto start = prepare_startup(data_home);
  if (!start) {
    std::string dir = data_home ? (*data_home / kAppId).string() : std::string(kAppId);
    return unexpected(
        fill_text(fill_text(msg::DataDirUnusable, "path", dir), "error", start.error().display()));
  }
  r.runtime = std::make_unique<TaskRuntime>(std::max(4u, std::thread::hardware_concurrency()));
  net::load_server_pins(r.net, start->data_dir);
  TaskRuntime* workers = r.runtime.get();
  r.state = std::make_unique<AppState>(
      start->data_dir,
      AppServices{system_clock(), start->widget_file, backend.reload_widgets,
                  [workers](std::function<void()> io) { workers->spawn(std::move(io)); },
                  platform::secret_service_store(), platform::user_download_dir});
  {
    auto inner = r.state->inner.lock();
    inner->settings = start->settings;
    inner->failed_unlocks = start->failed_unlocks;
    r.state->copy_settings(*inner);
  }
  if (start->settings.tor) net::start_tor(r.net.tor, start->data_dir);

  Desktop desktop = backend.desktop;
  desktop.refresh_menus = [&r] { refresh_menus(r); };
  desktop.set_tray_visible = [&r](bool on) { set_tray_visible(r, on); };
  r.app =
      std::make_unique<AppContext>(AppContext{*r.state, r.frontend, desktop, *r.runtime, r.net});
  r.app->write_widget = [](AppState& s) { write_widget_snapshot(s); };
  r.app->remove_widget = [](AppState& s, WidgetState& w) { remove_widget_snapshot(s, w); };
  r.app->biometric = platform::fprintd_backend();
  r.app->hw.bus = std::move(bus);
  r.app->updater = built_in_updater();

  refresh_menus(r);
  backend.watch_system_locks();
  if (start->settings.tray) set_tray_visible(r, true);
  return start->data_dir / "webview";
}

}  // namespace tarnovell
