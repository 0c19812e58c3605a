/*
 * Calls one lock callback when the machine is about to sleep, the login session is locked or
 * becomes inactive, or a screen saver starts. start_power_watch opens the system and session buses
 * and hands one shared state object, as a raw pointer, to the signal and reply handlers. logind's
 * delay lock buys time before a sleep: the callback runs first, then the descriptor is closed, and
 * a new lock is requested on wake-up. Several signals can report the same event, so the callback
 * has to tolerate repeated calls.
 */
#include <gio/gunixfdlist.h>
#include <unistd.h>

#include "base/messages.h"
#include "platform/linux/gtk_parts.h"

namespace tarnovell::platform {

struct PowerWatchState {
  std::function<void()> on_lock;
  GDBusConnection* system = nullptr;
  GDBusConnection* session = nullptr;
  int inhibitor = -1;  // logind's delay lock: sleep waits until we close it
  std::string session_path;
  std::vector<guint> subscriptions;
};

namespace {

constexpr const char* kLogin1 = "org.freedesktop.login1";
constexpr const char* kLogin1Path = "/org/freedesktop/login1";
constexpr const char* kManager = "org.freedesktop.login1.Manager";

// Closing the descriptor ends the delay. The field goes back to -1, so a second call closes
// nothing and take_inhibitor can ask again.
void release_inhibitor(PowerWatchState* s) {
  if (s->inhibitor >= 0) {
    ::close(s->inhibitor);
    s->inhibitor = -1;
  }
}

void on_inhibited(GObject* source, GAsyncResult* res, gpointer data) {
  auto* s = static_cast<PowerWatchState*>(data);
  GUnixFDList* fds = nullptr;
  GError* err = nullptr;
  GVariant* reply =
      g_dbus_connection_call_with_unix_fd_list_finish(G_DBUS_CONNECTION(source), &fds, res, &err);
  if (reply) {
    gint32 index = -1;
    // The reply carries an index into the descriptor list, not a descriptor. g_unix_fd_list_get
    // returns a duplicate, which stays open after the list is released below and belongs to the
    // state.
    g_variant_get(reply, "(h)", &index);
    if (fds && index >= 0) {
      int fd = g_unix_fd_list_get(fds, index, nullptr);
      // Two requests can be under way at once, since the field stays -1 until a reply arrives. A
      // lock from the earlier one is closed before it is overwritten.
      release_inhibitor(s);
      s->inhibitor = fd;
    }
    g_variant_unref(reply);
  }
  if (fds) g_object_unref(fds);
  g_clear_error(&err);
}

void take_inhibitor(PowerWatchState* s) {
  if (!s->system || s->inhibitor >= 0) return;
  g_dbus_connection_call_with_unix_fd_list(
      s->system, kLogin1, kLogin1Path, kManager, "Inhibit",
      g_variant_new("(ssss)", "sleep", "Tarnovell", std::string(msg::SleepDelayReason.de).c_str(),
                    "delay"),
      G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, on_inhibited, s);
}

void on_prepare_for_sleep(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                          GVariant* params, gpointer data) {
  auto* s = static_cast<PowerWatchState*>(data);
  if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(b)"))) return;
  gboolean sleeping = FALSE;
  g_variant_get(params, "(b)", &sleeping);
  if (sleeping) {
    s->on_lock();
    release_inhibitor(s);  // locked: the machine may sleep now
  } else {
    take_inhibitor(s);
  }
}

void on_session_lock(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                     GVariant*, gpointer data) {
  static_cast<PowerWatchState*>(data)->on_lock();
}

void on_session_properties(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                           GVariant* params, gpointer data) {
  if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(sa{sv}as)"))) return;
  GVariant* changed = g_variant_get_child_value(params, 1);
  gboolean active = TRUE;
  // PropertiesChanged carries just what changed. When Active is absent the lookup fails and
  // nothing happens; an Active of false, as on a switch to another user, locks.
  if (g_variant_lookup(changed, "Active", "b", &active) && !active) {
    static_cast<PowerWatchState*>(data)->on_lock();
  }
  g_variant_unref(changed);
}

void on_screensaver(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                    GVariant* params, gpointer data) {
  if (!g_variant_is_of_type(params, G_VARIANT_TYPE("(b)"))) return;
  gboolean active = FALSE;
  g_variant_get(params, "(b)", &active);
  if (active) static_cast<PowerWatchState*>(data)->on_lock();
}

// The session's signals can be matched only once logind has named its object path, so they are
// subscribed to here and not in start_power_watch. Without a reply both are left out, while the
// sleep and screen saver signals keep working.
void on_session_path(GObject* source, GAsyncResult* res, gpointer data) {
  auto* s = static_cast<PowerWatchState*>(data);
  GVariant* reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), res, nullptr);
  if (!reply) return;
  const gchar* path = nullptr;
  // The & borrows the string from reply, so it is copied into session_path before reply is
  // released.
  g_variant_get(reply, "(&o)", &path);
  s->session_path = path;
  s->subscriptions.push_back(g_dbus_connection_signal_subscribe(
      s->system, nullptr, "org.freedesktop.login1.Session", "Lock", s->session_path.c_str(),
      nullptr, G_DBUS_SIGNAL_FLAGS_NONE, on_session_lock, s, nullptr));
  s->subscriptions.push_back(g_dbus_connection_signal_subscribe(
      s->system, nullptr, "org.freedesktop.DBus.Properties", "PropertiesChanged",
      s->session_path.c_str(), "org.freedesktop.login1.Session", G_DBUS_SIGNAL_FLAGS_NONE,
      on_session_properties, s, nullptr));
  g_variant_unref(reply);
}

}  // namespace

PowerWatch start_power_watch(std::function<void()> on_lock) {
  auto s = std::make_shared<PowerWatchState>();
  s->on_lock = std::move(on_lock);
  PowerWatchState* raw = s.get();

  // Signals are matched without a sender: a fake sleep signal can only lock the wallet.
  s->system = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, nullptr);
  if (s->system) {
    s->subscriptions.push_back(g_dbus_connection_signal_subscribe(
        s->system, nullptr, kManager, "PrepareForSleep", kLogin1Path, nullptr,
        G_DBUS_SIGNAL_FLAGS_NONE, on_prepare_for_sleep, raw, nullptr));
    take_inhibitor(raw);
    g_dbus_connection_call(s->system, kLogin1, kLogin1Path, kManager, "GetSessionByPID",
                           g_variant_new("(u)", static_cast<guint32>(::getpid())),
                           G_VARIANT_TYPE("(o)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                           on_session_path, raw);
  }
  s->session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (s->session) {
    for (const char* iface : {"org.freedesktop.ScreenSaver", "org.gnome.ScreenSaver"}) {
      s->subscriptions.push_back(g_dbus_connection_signal_subscribe(
          s->session, nullptr, iface, "ActiveChanged", nullptr, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
          on_screensaver, raw, nullptr));
    }
  }
  return s;
}

}  // namespace tarnovell::platform
