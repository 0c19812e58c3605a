// The tarnovell executable: prepares the core when the desktop's event loop is ready, then
// routes the window's calls, menus, links, drops and system events into it.
#include <algorithm>
#include <cstdio>
#include <memory>
#include <thread>

#include "app/core.h"
#include "app/data_dir.h"
#include "app/dispatcher.h"
#include "app/menu_model.h"
#include "app/process_guard.h"
#include "app/product.h"
#include "app/shell_commands.h"
#include "app/startup.h"
#include "app/web_policy.h"
#include "base/messages.h"
#include "net/tor_control.h"
#include "platform/desktop_app.h"
#include "platform/keychain.h"

namespace tarnovell {
namespace {

// Everything made by setup; lives until the process ends.
struct Running {
  std::unique_ptr<AppState> state;
  Mac mac;
  std::unique_ptr<TaskRuntime> runtime;
  std::unique_ptr<Core> core;
  platform::DesktopBackend backend;
  // The Tor sidecar: started at setup when the setting is on, stopped at exit.
  net::TorSlot tor;
};

void refresh_menus(Running& r) {
  Ui ui = *r.mac.ui.lock();
  r.backend.set_menu_bar(build_menu_bar(ui));
  if (r.backend.tray_visible()) r.backend.show_tray(build_tray_menu(ui));
}

void set_tray_visible(Running& r, bool on) {
  if (!on) return r.backend.hide_tray();
  if (r.backend.tray_visible()) return;
  Ui ui = *r.mac.ui.lock();
  r.backend.show_tray(build_tray_menu(ui));
}

std::optional<std::filesystem::path> setup(Running& r, const platform::DesktopBackend& backend) {
  r.backend = backend;
  auto start = prepare_startup(user_data_home());
  if (!start) {
    std::fprintf(stderr, "tarnovell: the data directory cannot be used: %s\n",
                 start.error().display().c_str());
    return std::nullopt;
  }
  // Server pins and the updater join here as their subsystems land.
  r.state = std::make_unique<AppState>(
      start->data_dir, AppServices{system_clock(), start->widget_file, backend.reload_widgets,
                                   platform::secret_service_store()});
  {
    auto inner = r.state->inner.lock();
    inner->settings = start->settings;
    inner->failed_unlocks = start->failed_unlocks;
  }
  if (start->settings.tor) net::start_tor(r.tor, start->data_dir);
  r.runtime = std::make_unique<TaskRuntime>(std::max(4u, std::thread::hardware_concurrency()));

  platform::Desktop desktop = backend.desktop;
  desktop.refresh_menus = [&r] { refresh_menus(r); };
  desktop.set_tray_visible = [&r](bool on) { set_tray_visible(r, on); };
  r.core = std::make_unique<Core>(Core{*r.state, r.mac, desktop, *r.runtime});

  refresh_menus(r);
  backend.watch_system_locks();
  if (start->settings.tray) set_tray_visible(r, true);
  return start->data_dir / "webview";
}

platform::DesktopConfig desktop_config() {
  platform::DesktopConfig c;
  c.app_id = std::string(kAppId);
  c.title = std::string(kProductName);
  c.version = std::string(kProductVersion);
  c.comment = std::string(kProductComment);
  c.website = std::string(kWebsiteUrl);
  c.website_label = std::string(kWebsiteHost);
  c.width = 520;
  c.height = 860;
  c.min_width = 400;
  c.min_height = 680;
  c.scheme = "tarnovell";
  c.start_url = std::string(kStartPage);
  c.content_security_policy = std::string(kContentSecurityPolicy);
  c.shell_operation_prefix = std::string(kShellOperationPrefix);
  c.shell_operation_allowed = shell_operation_allowed;
  c.url_allowed = url_in_open_scope;
  c.url_refused_text = std::string(msg::UrlRefused);
  c.operation_refused_text = std::string(msg::ShellOperationRefused);
  c.operation_unavailable_text = std::string(msg::ShellOperationUnavailable);
  c.command_unknown_text = std::string(msg::CommandUnknown);
  return c;
}

}  // namespace
}  // namespace tarnovell

int main(int argc, char** argv) {
  using namespace tarnovell;
#ifdef NDEBUG
  forbid_core_dumps();
#endif
  static Running r;
  platform::DesktopHandlers h;
  h.setup = [](const platform::DesktopBackend& b) { return setup(r, b); };
  h.on_call = [](platform::BridgeCall call) {
    auto reply = call.reply;
    return dispatch_command(*r.core,
                            Invocation{std::move(call.command), std::move(call.args),
                                       [reply](CommandReply rep) { reply(rep.ok, rep.value); }});
  };
  h.on_open = [](const std::vector<std::string>& uris) { open_links(*r.core, uris); };
  h.on_close_requested = [] { lock_and_notify(*r.core); };
  h.on_files_dropped = [](const std::vector<std::string>& paths) { files_dropped(*r.core, paths); };
  h.on_menu = [](const std::string& id) { on_menu_event(*r.core, id); };
  h.on_system_lock = [] { lock_and_notify(*r.core); };
  h.on_exit = [] { net::stop_tor(r.tor); };
  return platform::run_desktop(argc, argv, desktop_config(), std::move(h));
}
