// The widget host: one GTK application (single instance on the session bus), the placed
// widgets' windows, their positions file, and the application's reload signal.
#pragma once

#include <memory>
#include <vector>

#include <gtk/gtk.h>

#include "draw/pango_text.h"
#include "placements.h"

namespace tarnovell::widget {

class WidgetWindow;
class DesktopLook;

// The reload signal the application sends after it rewrote or deleted widget.json.
inline constexpr const char* kReloadSender = "io.tarnovell.wallet";
inline constexpr const char* kReloadPath = "/io/tarnovell/wallet/Widget";
inline constexpr const char* kReloadInterface = "io.tarnovell.wallet.Widget";
inline constexpr const char* kReloadMember = "Reload";

class WidgetHost {
 public:
  explicit WidgetHost(GtkApplication* app);
  ~WidgetHost();

  const PangoText& text() const { return text_; }
  GtkApplication* app() const { return app_; }
  bool trace() const { return trace_; }
  // Whether the desktop prefers dark (for the theme "system").
  bool prefers_dark() const;

  // Handles one command line (this instance's or one a later start passed on).
  int command_line(GApplicationCommandLine* cmd);

  void add(Placement p);
  void remove(WidgetWindow* w);
  // Writes the placements of every window (atomically) after a short pause, so that dragging a
  // window writes once.
  void save_soon();
  void reload_all();
  void redraw_all();

 private:
  void save_now();
  void subscribe();
  void place(Placement& p) const;

  GtkApplication* app_;
  PangoText text_;
  std::vector<std::unique_ptr<WidgetWindow>> windows_;
  std::unique_ptr<DesktopLook> look_;
  bool started_ = false;
  bool trace_ = false;
  guint subscription_ = 0;
  guint save_timer_ = 0;
};

// Runs the host; the process's exit status.
int run_host(int argc, char** argv);

}  // namespace tarnovell::widget
