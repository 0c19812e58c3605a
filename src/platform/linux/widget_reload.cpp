#include "platform/linux/gtk_parts.h"

namespace tarnovell::platform {

void emit_widget_reload(GDBusConnection* session_bus) {
  if (!session_bus) return;
  g_dbus_connection_emit_signal(session_bus, nullptr, "/io/tarnovell/wallet/Widget",
                                "io.tarnovell.wallet.Widget", "Reload", nullptr, nullptr);
}

}  // namespace tarnovell::platform
