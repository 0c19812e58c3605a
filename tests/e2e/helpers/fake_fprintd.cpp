// A stand-in for fprintd on the test's private system bus: one reader with one enrolled finger of
// the calling user. Each verification ends with the result named on standard input ("verify-match"
// at start; a line such as "verify-no-match" changes it for the following ones). Prints "READY",
// then "CLAIM", "VERIFY" and "RELEASE" as the client asks.
#include <gio/gio.h>

#include <cstdio>
#include <string>

namespace {

constexpr const char* kDevice = "/net/reactivated/Fprint/Device/0";
constexpr const char* kDeviceIface = "net.reactivated.Fprint.Device";

const char kManagerXml[] = R"(<node>
  <interface name="net.reactivated.Fprint.Manager">
    <method name="GetDefaultDevice"><arg type="o" direction="out"/></method>
  </interface>
</node>)";

const char kDeviceXml[] = R"(<node>
  <interface name="net.reactivated.Fprint.Device">
    <method name="ListEnrolledFingers">
      <arg type="s" direction="in"/><arg type="as" direction="out"/>
    </method>
    <method name="Claim"><arg type="s" direction="in"/></method>
    <method name="Release"/>
    <method name="VerifyStart"><arg type="s" direction="in"/></method>
    <method name="VerifyStop"/>
    <signal name="VerifyStatus"><arg type="s"/><arg type="b"/></signal>
  </interface>
</node>)";

struct Reader {
  GDBusConnection* bus = nullptr;
  std::string result = "verify-match";
};

void say(const char* line) {
  std::printf("%s\n", line);
  std::fflush(stdout);
}

gboolean emit_result(gpointer data) {
  auto* r = static_cast<Reader*>(data);
  g_dbus_connection_emit_signal(r->bus, nullptr, kDevice, kDeviceIface, "VerifyStatus",
                                g_variant_new("(sb)", r->result.c_str(), TRUE), nullptr);
  return G_SOURCE_REMOVE;
}

void on_manager_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                     GVariant*, GDBusMethodInvocation* inv, gpointer) {
  g_dbus_method_invocation_return_value(inv, g_variant_new("(o)", kDevice));
}

void on_device_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                    GVariant*, GDBusMethodInvocation* inv, gpointer data) {
  auto* r = static_cast<Reader*>(data);
  if (g_strcmp0(method, "ListEnrolledFingers") == 0) {
    const gchar* fingers[] = {"right-index-finger", nullptr};
    g_dbus_method_invocation_return_value(inv, g_variant_new("(^as)", fingers));
    return;
  }
  if (g_strcmp0(method, "Claim") == 0) say("CLAIM");
  if (g_strcmp0(method, "Release") == 0) say("RELEASE");
  if (g_strcmp0(method, "VerifyStart") == 0) {
    say("VERIFY");
    // The finger is read a moment after the reader starts, as a real one would.
    g_timeout_add(200, emit_result, r);
  }
  g_dbus_method_invocation_return_value(inv, nullptr);
}

void on_bus(GDBusConnection* bus, const gchar*, gpointer data) {
  auto* r = static_cast<Reader*>(data);
  r->bus = bus;
  static const GDBusInterfaceVTable manager = {on_manager_call, nullptr, nullptr, {}};
  static const GDBusInterfaceVTable device = {on_device_call, nullptr, nullptr, {}};
  GDBusNodeInfo* m = g_dbus_node_info_new_for_xml(kManagerXml, nullptr);
  GDBusNodeInfo* d = g_dbus_node_info_new_for_xml(kDeviceXml, nullptr);
  g_dbus_connection_register_object(bus, "/net/reactivated/Fprint/Manager", m->interfaces[0],
                                    &manager, r, nullptr, nullptr);
  g_dbus_connection_register_object(bus, kDevice, d->interfaces[0], &device, r, nullptr, nullptr);
}

void on_name(GDBusConnection*, const gchar*, gpointer) {
  say("READY");
}

gboolean on_input(GIOChannel* in, GIOCondition, gpointer data) {
  gchar* line = nullptr;
  gsize length = 0;
  if (g_io_channel_read_line(in, &line, &length, nullptr, nullptr) != G_IO_STATUS_NORMAL) {
    g_free(line);
    return G_SOURCE_REMOVE;
  }
  static_cast<Reader*>(data)->result = g_strstrip(line);
  g_free(line);
  return G_SOURCE_CONTINUE;
}

}  // namespace

int main() {
  Reader reader;
  GIOChannel* in = g_io_channel_unix_new(0);
  g_io_add_watch(in, static_cast<GIOCondition>(G_IO_IN | G_IO_HUP), on_input, &reader);
  g_bus_own_name(G_BUS_TYPE_SYSTEM, "net.reactivated.Fprint", G_BUS_NAME_OWNER_FLAGS_NONE, on_bus,
                 on_name, nullptr, &reader, nullptr);
  g_main_loop_run(g_main_loop_new(nullptr, FALSE));
}
