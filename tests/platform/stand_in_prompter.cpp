// A stand-in for the desktop's keyring prompter (the dialog gnome-keyring shows to create or
// unlock a keyring), owning its bus name on the test's private session bus. `cancel` answers
// every prompt as a user who pressed Cancel; `hang` shows the prompt and never answers, as a
// dialog nobody looks at. Prints "ready" once it owns the name and "prompt" for every prompt.
#include <gio/gio.h>

#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

constexpr const char* kIntrospection = R"X(
<node>
  <interface name="org.gnome.keyring.internal.Prompter">
    <method name="BeginPrompting"><arg name="callback" type="o" direction="in"/></method>
    <method name="PerformPrompt">
      <arg name="callback" type="o" direction="in"/>
      <arg name="type" type="s" direction="in"/>
      <arg name="properties" type="a{sv}" direction="in"/>
      <arg name="exchange" type="s" direction="in"/>
    </method>
    <method name="StopPrompting"><arg name="callback" type="o" direction="in"/></method>
  </interface>
</node>)X";

bool g_cancel = false;

void call_back(GDBusConnection* bus, const char* sender, const char* path, const char* method,
               GVariant* args) {
  g_dbus_connection_call(bus, sender, path, "org.gnome.keyring.internal.Prompter.Callback", method,
                         args, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

GVariant* reply_args(const char* reply) {
  GVariantBuilder props;
  g_variant_builder_init(&props, G_VARIANT_TYPE("a{sv}"));
  return g_variant_new("(sa{sv}s)", reply, &props, "");
}

void on_call(GDBusConnection* bus, const char* sender, const char*, const char*, const char* method,
             GVariant* params, GDBusMethodInvocation* invocation, gpointer) {
  const char* callback = nullptr;
  g_variant_get_child(params, 0, "&o", &callback);
  std::string_view m(method);
  if (m == "BeginPrompting") {
    g_dbus_method_invocation_return_value(invocation, nullptr);
    call_back(bus, sender, callback, "PromptReady", reply_args(""));
  } else if (m == "PerformPrompt") {
    g_dbus_method_invocation_return_value(invocation, nullptr);
    std::printf("prompt\n");
    std::fflush(stdout);
    if (g_cancel) call_back(bus, sender, callback, "PromptReady", reply_args("no"));
  } else {
    g_dbus_method_invocation_return_value(invocation, nullptr);
    call_back(bus, sender, callback, "PromptDone", nullptr);
  }
}

void on_bus(GDBusConnection* bus, const char*, gpointer) {
  static const GDBusInterfaceVTable vtable = {on_call, nullptr, nullptr, {}};
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  g_dbus_connection_register_object(bus, "/org/gnome/keyring/Prompter", info->interfaces[0],
                                    &vtable, nullptr, nullptr, nullptr);
  g_dbus_node_info_unref(info);
}

void on_name(GDBusConnection*, const char*, gpointer) {
  std::printf("ready\n");
  std::fflush(stdout);
}

void on_lost(GDBusConnection*, const char*, gpointer loop) {
  std::fprintf(stderr, "stand_in_prompter: the prompter's name is taken\n");
  g_main_loop_quit(static_cast<GMainLoop*>(loop));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || (std::strcmp(argv[1], "cancel") != 0 && std::strcmp(argv[1], "hang") != 0)) {
    std::fprintf(stderr, "usage: stand_in_prompter cancel|hang\n");
    return 2;
  }
  g_cancel = std::strcmp(argv[1], "cancel") == 0;
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  g_bus_own_name(G_BUS_TYPE_SESSION, "org.gnome.keyring.SystemPrompter",
                 G_BUS_NAME_OWNER_FLAGS_DO_NOT_QUEUE, on_bus, on_name, on_lost, loop, nullptr);
  g_main_loop_run(loop);
  g_main_loop_unref(loop);
  return 1;
}
