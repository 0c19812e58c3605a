// A notification service for the window tests: owns org.freedesktop.Notifications on the
// session bus and prints "NOTIFY <summary>|<body>" for every notification, one line each.
#include <gio/gio.h>

#include <cstdio>

namespace {

// Serves fixed answers to the two queries, and for a notification prints its text and replies with
// a number from a counter. The object is registered when the connection is made and READY follows
// when the name is owned, so a client started after that line finds the service complete. Requests
// are handled one after another on the main loop, so the counter needs no lock.
const char kIntrospection[] = R"(<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
  </interface>
</node>)";

// Starts at 1 because clients use 0 to mean that no notification is replaced; the first reply
// carries 1, the second 2.
guint32 next_id = 1;

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
             GVariant* params, GDBusMethodInvocation* inv, gpointer) {
  if (g_strcmp0(method, "GetServerInformation") == 0) {
    g_dbus_method_invocation_return_value(inv,
                                          g_variant_new("(ssss)", "test", "tarnovell", "1", "1.2"));
  } else if (g_strcmp0(method, "GetCapabilities") == 0) {
    // "^as" reads up to the null entry, so the terminator must stay last. Clients ask for "body"
    // before they send body text.
    const gchar* caps[] = {"body", nullptr};
    g_dbus_method_invocation_return_value(inv, g_variant_new("(^as)", caps));
  } else if (g_strcmp0(method, "Notify") == 0) {
    const gchar *summary = nullptr, *body = nullptr;
    // Arguments 0 to 2 come before the summary. "&s" borrows from params, so nothing is freed.
    g_variant_get_child(params, 3, "&s", &summary);
    g_variant_get_child(params, 4, "&s", &body);
    std::printf("NOTIFY %s|%s\n", summary, body);
    std::fflush(stdout);
    g_dbus_method_invocation_return_value(inv, g_variant_new("(u)", next_id++));
  } else {
    // CloseNotification ends here: it has no out arguments, so a null value sends the empty reply.
    g_dbus_method_invocation_return_value(inv, nullptr);
  }
}

void on_bus(GDBusConnection* bus, const gchar*, gpointer) {
  static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  g_dbus_connection_register_object(bus, "/org/freedesktop/Notifications", info->interfaces[0],
                                    &vtable, nullptr, nullptr, nullptr);
}

void on_name(GDBusConnection*, const gchar*, gpointer) {
  // The object was registered in on_bus, which GLib calls before it asks for the name.
  std::printf("READY\n");
  std::fflush(stdout);
}

}  // namespace

int main() {
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.freedesktop.Notifications", G_BUS_NAME_OWNER_FLAGS_NONE,
                 on_bus, on_name, nullptr, nullptr, nullptr);
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
