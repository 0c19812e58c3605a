// A stand-in for logind on the test's private system bus: hands out sleep inhibitors (one end
// of a pipe each) and names the caller's session. Prints one line per event:
// "INHIBIT <what> <mode>", "RELEASED" when the holder closes its end, and "READY" at start.
#include <gio/gio.h>
#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <unistd.h>

#include <cstdio>

namespace {

// Once the bus connection exists the object is registered, then the name is acquired and READY
// printed, so a test that waits for that line can call at once. An Inhibit call keeps the read end
// of a new pipe under watch in the main loop and sends the write end to the caller. Closing that
// write end wakes the loop, which reports the release. Calls and watches run on the one main loop.
const char kIntrospection[] = R"(<node>
  <interface name="org.freedesktop.login1.Manager">
    <method name="Inhibit">
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/>
      <arg type="h" direction="out"/>
    </method>
    <method name="GetSessionByPID">
      <arg type="u" direction="in"/><arg type="o" direction="out"/>
    </method>
  </interface>
</node>)";

void say(const char* line) {
  std::printf("%s\n", line);
  // Without the flush a line would sit in the buffer when stdout is a pipe, and the test reading
  // it would wait.
  std::fflush(stdout);
}

gboolean on_closed(gint fd, GIOCondition, gpointer) {
  say("RELEASED");
  ::close(fd);
  // Removes the watch along with the descriptor, whose number a later pipe may get again.
  return G_SOURCE_REMOVE;
}

void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
             GVariant* params, GDBusMethodInvocation* inv, gpointer) {
  if (g_strcmp0(method, "Inhibit") == 0) {
    const gchar *what = nullptr, *mode = nullptr;
    // "&s" lends the text out of params without a copy, so neither string is freed here.
    g_variant_get_child(params, 0, "&s", &what);
    g_variant_get_child(params, 3, "&s", &mode);
    std::printf("INHIBIT %s %s\n", what, mode);
    std::fflush(stdout);
    int fds[2];
    if (::pipe(fds) != 0) {
      g_dbus_method_invocation_return_dbus_error(inv, "org.freedesktop.DBus.Error.Failed", "pipe");
      return;
    }
    g_unix_fd_add(fds[0], G_IO_HUP, on_closed, nullptr);
    GUnixFDList* list = g_unix_fd_list_new_from_array(&fds[1], 1);  // takes the write end
    // The 0 is an index into the list, not a descriptor number.
    g_dbus_method_invocation_return_value_with_unix_fd_list(inv, g_variant_new("(h)", 0), list);
    // Dropping the list lets this process's write end close once the reply is sent; while one
    // stayed open here, no hang-up would come.
    g_object_unref(list);
  } else if (g_strcmp0(method, "GetSessionByPID") == 0) {
    g_dbus_method_invocation_return_value(
        inv, g_variant_new("(o)", "/org/freedesktop/login1/session/c1"));
  } else {
    g_dbus_method_invocation_return_value(inv, nullptr);
  }
}

void on_bus(GDBusConnection* bus, const gchar*, gpointer) {
  static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  g_dbus_connection_register_object(bus, "/org/freedesktop/login1", info->interfaces[0], &vtable,
                                    nullptr, nullptr, nullptr);
}

void on_name(GDBusConnection*, const gchar*, gpointer) {
  say("READY");
}

}  // namespace

int main() {
  g_bus_own_name(G_BUS_TYPE_SYSTEM, "org.freedesktop.login1", G_BUS_NAME_OWNER_FLAGS_NONE, on_bus,
                 on_name, nullptr, nullptr, nullptr);
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
