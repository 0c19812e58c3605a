#include "host/widget_host.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include "draw/fonts.h"
#include "host/system_look.h"
#include "host/widget_window.h"

namespace tarnovell::widget {
namespace {

constexpr const char* kAppId = "io.tarnovell.wallet.widget";

std::vector<Placement> read_placements() {
  auto file = placements_file();
  if (!file) return {};
  gchar* text = nullptr;
  gsize len = 0;
  if (!g_file_get_contents(file->c_str(), &text, &len, nullptr)) return {};
  auto out = parse_placements(std::string_view(text, len));
  g_free(text);
  return out;
}

struct Request {
  std::optional<Placement> add;
  bool trace = false;
  bool bad = false;
};

// [--add KIND SIZE] [--jar ID] [--trace]; --jar alone places a small goal widget for that jar.
Request parse(int argc, char** argv) {
  Request r;
  std::optional<std::string> jar;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--add" && i + 2 < argc) {
      auto kind = kind_named(argv[i + 1]);
      auto size = size_named(argv[i + 2]);
      i += 2;
      if (!kind || !size || !offers_size(*kind, *size)) {
        r.bad = true;
        continue;
      }
      r.add = Placement{*kind, *size, std::nullopt, {}, {}};
    } else if (a == "--jar" && i + 1 < argc) {
      jar = argv[++i];
    } else if (a == "--trace") {
      r.trace = true;
    } else {
      r.bad = true;
    }
  }
  if (jar) {
    if (!r.add) r.add = Placement{Kind::goal, Size::small, std::nullopt, {}, {}};
    if (r.add->kind != Kind::goal) r.bad = true;
    r.add->jar = jar;
  }
  return r;
}

void on_reload_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant*, gpointer host) {
  static_cast<WidgetHost*>(host)->reload_all();
}

}  // namespace

WidgetHost::WidgetHost(GtkApplication* app) : app_(app), text_(register_fonts()) {
  GtkSettings* settings = gtk_settings_get_default();
  auto changed =
      +[](GObject*, GParamSpec*, gpointer host) { static_cast<WidgetHost*>(host)->redraw_all(); };
  g_signal_connect(settings, "notify::gtk-theme-name", G_CALLBACK(changed), this);
  g_signal_connect(settings, "notify::gtk-application-prefer-dark-theme", G_CALLBACK(changed),
                   this);
}

WidgetHost::~WidgetHost() {
  g_signal_handlers_disconnect_by_data(gtk_settings_get_default(), this);
  if (save_timer_) {
    g_source_remove(save_timer_);
    save_now();
  }
  if (subscription_) {
    if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app_))) {
      g_dbus_connection_signal_unsubscribe(bus, subscription_);
    }
  }
  windows_.clear();
  look_.reset();
}

void WidgetHost::subscribe() {
  GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(app_));
  look_ = std::make_unique<DesktopLook>(bus, [this] { redraw_all(); });
  if (!bus) return;
  // Only the application may ask; a reload from anyone else would be harmless but is ignored.
  subscription_ = g_dbus_connection_signal_subscribe(
      bus, kReloadSender, kReloadInterface, kReloadMember, kReloadPath, nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_reload_signal, this, nullptr);
}

bool WidgetHost::prefers_dark() const {
  return look_ ? look_->prefers_dark() : false;
}

int WidgetHost::command_line(GApplicationCommandLine* cmd) {
  int argc = 0;
  char** argv = g_application_command_line_get_arguments(cmd, &argc);
  Request r = parse(argc, argv);
  g_strfreev(argv);
  if (r.bad) {
    g_application_command_line_printerr(
        cmd,
        "usage: tarnovell-widget [--add goal small|medium | --add jars medium|large] "
        "[--jar ID] [--trace]\n       tarnovell-widget --render KIND SIZE THEME OUT.png\n");
    return 2;
  }
  if (!started_) {
    started_ = true;
    trace_ = r.trace;
    subscribe();
    for (Placement& p : read_placements()) {
      if (!p.x || !p.y) place(p);
      windows_.push_back(std::make_unique<WidgetWindow>(*this, p));
    }
    if (windows_.empty() && !r.add)
      r.add = Placement{Kind::jars, Size::medium, std::nullopt, {}, {}};
  }
  if (r.add) add(*r.add);
  if (trace_) {
    std::printf("ready %zu\n", windows_.size());
    std::fflush(stdout);
  }
  return 0;
}

void WidgetHost::add(Placement p) {
  if (!p.x || !p.y) place(p);
  windows_.push_back(std::make_unique<WidgetWindow>(*this, std::move(p)));
  save_soon();
}

// A new widget goes under the others along the right edge of the work area, in a new column
// to the left once the edge is full.
void WidgetHost::place(Placement& p) const {
  constexpr int kGap = 16;
  GdkRectangle area{0, 0, 1280, 800};
  if (GdkMonitor* monitor = gdk_display_get_primary_monitor(gdk_display_get_default())) {
    gdk_monitor_get_workarea(monitor, &area);
  } else if (GdkMonitor* first = gdk_display_get_monitor(gdk_display_get_default(), 0)) {
    gdk_monitor_get_workarea(first, &area);
  }
  const Extent e = widget_extent(p.size);
  int right = area.x + area.width - kGap;
  int y = area.y + kGap;
  for (const auto& w : windows_) {
    const Extent other = widget_extent(w->placement().size);
    y += static_cast<int>(other.height) + kGap;
    if (y + e.height > area.y + area.height) {
      right -= static_cast<int>(widget_extent(Size::large).width) + kGap;
      y = area.y + kGap;
    }
  }
  p.x = std::max(area.x, right - static_cast<int>(e.width));
  p.y = y;
}

void WidgetHost::remove(WidgetWindow* w) {
  auto it =
      std::find_if(windows_.begin(), windows_.end(), [w](const auto& p) { return p.get() == w; });
  if (it == windows_.end()) return;
  windows_.erase(it);
  save_now();
}

void WidgetHost::save_soon() {
  if (save_timer_) g_source_remove(save_timer_);
  save_timer_ = g_timeout_add(
      400,
      +[](gpointer self) {
        auto* host = static_cast<WidgetHost*>(self);
        host->save_timer_ = 0;
        host->save_now();
        return G_SOURCE_REMOVE;
      },
      this);
}

void WidgetHost::save_now() {
  auto file = placements_file();
  if (!file) return;
  std::vector<Placement> all;
  for (const auto& w : windows_) all.push_back(w->placement());
  const std::string text = placements_json(all);
  g_mkdir_with_parents(file->parent_path().c_str(), 0700);
  // A temporary file beside it, flushed, then renamed over it: never half written.
  GError* error = nullptr;
  if (!g_file_set_contents_full(
          file->c_str(), text.data(), static_cast<gssize>(text.size()),
          GFileSetContentsFlags(G_FILE_SET_CONTENTS_CONSISTENT | G_FILE_SET_CONTENTS_DURABLE), 0600,
          &error)) {
    std::fprintf(stderr, "tarnovell-widget: positions not saved: %s\n", error->message);
    g_error_free(error);
  }
}

void WidgetHost::reload_all() {
  for (const auto& w : windows_) w->reload();
}

void WidgetHost::redraw_all() {
  for (const auto& w : windows_) w->redraw();
}

int run_host(int argc, char** argv) {
  // Widgets place themselves and stay below other windows, which X11 (also through XWayland)
  // allows and Wayland leaves to the compositor.
  gdk_set_allowed_backends("x11,*");
  GtkApplication* app = gtk_application_new(kAppId, G_APPLICATION_HANDLES_COMMAND_LINE);
  WidgetHost* host = nullptr;
  g_signal_connect(app, "startup", G_CALLBACK(+[](GApplication* a, gpointer slot) {
                     *static_cast<WidgetHost**>(slot) = new WidgetHost(GTK_APPLICATION(a));
                   }),
                   &host);
  g_signal_connect(app, "command-line",
                   G_CALLBACK(+[](GApplication*, GApplicationCommandLine* cmd, gpointer slot) {
                     return (*static_cast<WidgetHost**>(slot))->command_line(cmd);
                   }),
                   &host);
  g_signal_connect(app, "shutdown", G_CALLBACK(+[](GApplication*, gpointer slot) {
                     delete *static_cast<WidgetHost**>(slot);
                     *static_cast<WidgetHost**>(slot) = nullptr;
                   }),
                   &host);
  const int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}

}  // namespace tarnovell::widget
