// What the desktop tells the widgets about its appearance.
#pragma once

#include <functional>

#include <gio/gio.h>

namespace tarnovell::widget {

// Follows the desktop's colour scheme through the settings portal
// (org.freedesktop.appearance color-scheme); without a portal, or with no preference there, the
// GTK settings decide. Lives on the main thread.
class DesktopLook {
 public:
  // `changed` runs when the portal reports another scheme.
  DesktopLook(GDBusConnection* session_bus, std::function<void()> changed);
  ~DesktopLook();
  DesktopLook(const DesktopLook&) = delete;
  DesktopLook& operator=(const DesktopLook&) = delete;

  // The portal's "prefer dark" or "prefer light"; else GTK's dark-theme preference or a theme
  // whose name says "dark".
  bool prefers_dark() const;

 private:
  static void on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                 const gchar*, GVariant* params, gpointer self);
  GDBusConnection* bus_;
  std::function<void()> changed_;
  guint subscription_ = 0;
  guint32 scheme_ = 0;  // 0 no preference (or no portal), 1 dark, 2 light
};

}  // namespace tarnovell::widget
