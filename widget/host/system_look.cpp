#include "host/system_look.h"

#include <algorithm>
#include <cctype>
#include <string>

#include <gtk/gtk.h>

namespace tarnovell::widget {
namespace {

constexpr const char* kPortal = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettings = "org.freedesktop.portal.Settings";

// The value may come wrapped in one or two variants (older portals answer Read with both).
guint32 scheme_of(GVariant* v) {
  g_variant_ref(v);
  while (g_variant_is_of_type(v, G_VARIANT_TYPE_VARIANT)) {
    GVariant* inner = g_variant_get_variant(v);
    g_variant_unref(v);
    v = inner;
  }
  const guint32 out = g_variant_is_of_type(v, G_VARIANT_TYPE_UINT32) ? g_variant_get_uint32(v) : 0;
  g_variant_unref(v);
  return out;
}

bool gtk_prefers_dark() {
  GtkSettings* settings = gtk_settings_get_default();
  if (!settings) return false;
  gboolean prefer_dark = FALSE;
  gchar* theme = nullptr;
  g_object_get(settings, "gtk-application-prefer-dark-theme", &prefer_dark, "gtk-theme-name",
               &theme, nullptr);
  std::string name = theme ? theme : "";
  g_free(theme);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return prefer_dark || name.find("dark") != std::string::npos;
}

}  // namespace

DesktopLook::DesktopLook(GDBusConnection* bus, std::function<void()> changed)
    : bus_(bus), changed_(std::move(changed)) {
  if (!bus_) return;
  g_object_ref(bus_);
  subscription_ = g_dbus_connection_signal_subscribe(bus_, kPortal, kSettings, "SettingChanged",
                                                     kPortalPath, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                     on_setting_changed, this, nullptr);
  // A short wait at start: without a portal on the bus the answer is an error at once.
  GVariant* reply = g_dbus_connection_call_sync(
      bus_, kPortal, kPortalPath, kSettings, "Read",
      g_variant_new("(ss)", "org.freedesktop.appearance", "color-scheme"), nullptr,
      G_DBUS_CALL_FLAGS_NO_AUTO_START, 500, nullptr, nullptr);
  if (!reply) return;
  GVariant* value = g_variant_get_child_value(reply, 0);
  scheme_ = scheme_of(value);
  g_variant_unref(value);
  g_variant_unref(reply);
}

DesktopLook::~DesktopLook() {
  if (!bus_) return;
  g_dbus_connection_signal_unsubscribe(bus_, subscription_);
  g_object_unref(bus_);
}

void DesktopLook::on_setting_changed(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                     const gchar*, GVariant* params, gpointer self) {
  auto* look = static_cast<DesktopLook*>(self);
  const gchar* ns = nullptr;
  const gchar* key = nullptr;
  GVariant* value = nullptr;
  g_variant_get(params, "(&s&sv)", &ns, &key, &value);
  if (g_strcmp0(ns, "org.freedesktop.appearance") == 0 && g_strcmp0(key, "color-scheme") == 0) {
    look->scheme_ = scheme_of(value);
    look->changed_();
  }
  g_variant_unref(value);
}

bool DesktopLook::prefers_dark() const {
  if (scheme_ == 1) return true;
  if (scheme_ == 2) return false;
  return gtk_prefers_dark();
}

}  // namespace tarnovell::widget
