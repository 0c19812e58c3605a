// The fingerprint layer over fprintd (net.reactivated.Fprint) on the system bus.
#include <gio/gio.h>
#include <openssl/sha.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "platform/biometric.h"

namespace tarnovell::platform {
namespace {

using wallet::BiometricBackend;
using wallet::BiometricCancelled;
using wallet::BiometricFailure;
using wallet::BiometricMatch;
using wallet::BiometricOutcome;

constexpr const char* kBusName = "net.reactivated.Fprint";
constexpr const char* kDeviceIface = "net.reactivated.Fprint.Device";

struct Call {
  GDBusConnection* bus;
  std::string path;

  GVariant* operator()(const char* method, GVariant* args, const GVariantType* reply) const {
    GError* err = nullptr;
    GVariant* v =
        g_dbus_connection_call_sync(bus, kBusName, path.c_str(), kDeviceIface, method, args, reply,
                                    G_DBUS_CALL_FLAGS_NONE, 10000, nullptr, &err);
    if (err) g_error_free(err);
    return v;
  }
};

std::string user_name() {
  if (const passwd* pw = getpwuid(getuid())) return pw->pw_name;
  return {};
}

// Device path and the sorted names of the enrolled fingers: what "the set of fingers" means here.
std::vector<std::uint8_t> domain_state(const std::string& device,
                                       std::vector<std::string> fingers) {
  std::sort(fingers.begin(), fingers.end());
  std::string text = device;
  for (auto& f : fingers) text += "\n" + f;
  std::vector<std::uint8_t> out(SHA256_DIGEST_LENGTH);
  SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out.data());
  return out;
}

struct VerifyWait {
  GMainLoop* loop;
  std::string result;
  bool done = false;
};

void on_verify_status(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                      GVariant* params, gpointer data) {
  auto* w = static_cast<VerifyWait*>(data);
  const gchar* result = nullptr;
  gboolean done = FALSE;
  g_variant_get(params, "(&sb)", &result, &done);
  if (!done) return;  // retry-scan and similar: keep waiting
  w->result = result ? result : "";
  w->done = true;
  g_main_loop_quit(w->loop);
}

gboolean on_timeout(gpointer data) {
  g_main_loop_quit(static_cast<VerifyWait*>(data)->loop);
  return G_SOURCE_REMOVE;
}

// The default reader and the current user's enrolled fingers; no device path when there is no
// reader. Blocks on the system bus.
struct Reader {
  std::string path;
  std::vector<std::string> fingers;
};

Reader find_reader(GDBusConnection* bus) {
  Reader r;
  GVariant* dev = g_dbus_connection_call_sync(bus, kBusName, "/net/reactivated/Fprint/Manager",
                                              "net.reactivated.Fprint.Manager", "GetDefaultDevice",
                                              nullptr, G_VARIANT_TYPE("(o)"),
                                              G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (!dev) return r;
  const gchar* p = nullptr;
  g_variant_get(dev, "(&o)", &p);
  r.path = p;
  g_variant_unref(dev);
  const std::string user = user_name();
  if (GVariant* list = Call{bus, r.path}("ListEnrolledFingers", g_variant_new("(s)", user.c_str()),
                                         G_VARIANT_TYPE("(as)"))) {
    GVariantIter* it = nullptr;
    const gchar* name = nullptr;
    g_variant_get(list, "(as)", &it);
    while (g_variant_iter_next(it, "&s", &name)) r.fingers.emplace_back(name);
    g_variant_iter_free(it);
    g_variant_unref(list);
  }
  return r;
}

// Runs `use` with the system bus on a private main context, so it works on any worker thread.
template <typename F>
auto with_system_bus(F use) {
  GMainContext* ctx = g_main_context_new();
  g_main_context_push_thread_default(ctx);
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SYSTEM, nullptr, &err);
  if (err) g_error_free(err);
  auto result = use(bus, ctx);
  if (bus) g_object_unref(bus);
  g_main_context_pop_thread_default(ctx);
  g_main_context_unref(ctx);
  return result;
}

BiometricOutcome verify(GDBusConnection* bus, GMainContext* ctx, std::chrono::seconds timeout) {
  if (!bus) return BiometricFailure::NotAvailable;
  Reader reader = find_reader(bus);
  if (reader.path.empty() || reader.fingers.empty()) return BiometricFailure::NotAvailable;
  Call call{bus, reader.path};
  const std::string user = user_name();
  GVariant* claimed = call("Claim", g_variant_new("(s)", user.c_str()), nullptr);
  if (!claimed) return BiometricFailure::NotAvailable;
  g_variant_unref(claimed);
  BiometricOutcome outcome = BiometricFailure::NotAvailable;
  VerifyWait wait{g_main_loop_new(ctx, FALSE), {}};
  guint sub = g_dbus_connection_signal_subscribe(
      bus, kBusName, kDeviceIface, "VerifyStatus", call.path.c_str(), nullptr,
      G_DBUS_SIGNAL_FLAGS_NONE, on_verify_status, &wait, nullptr);
  if (GVariant* started = call("VerifyStart", g_variant_new("(s)", "any"), nullptr)) {
    g_variant_unref(started);
    GSource* timer = g_timeout_source_new_seconds(static_cast<guint>(timeout.count()));
    g_source_set_callback(timer, on_timeout, &wait, nullptr);
    g_source_attach(timer, ctx);
    g_main_loop_run(wait.loop);
    g_source_destroy(timer);
    g_source_unref(timer);
    if (GVariant* stopped = call("VerifyStop", nullptr, nullptr)) g_variant_unref(stopped);
    if (!wait.done)
      outcome = BiometricCancelled{};
    else if (wait.result == "verify-match")
      outcome = BiometricMatch{domain_state(call.path, reader.fingers)};
    else
      outcome = BiometricFailure::Failed;
  }
  g_dbus_connection_signal_unsubscribe(bus, sub);
  g_main_loop_unref(wait.loop);
  if (GVariant* released = call("Release", nullptr, nullptr)) g_variant_unref(released);
  return outcome;
}

BiometricOutcome evaluate(std::string_view /*reason*/, std::chrono::seconds timeout) {
  return with_system_bus(
      [timeout](GDBusConnection* bus, GMainContext* ctx) { return verify(bus, ctx, timeout); });
}

}  // namespace

bool fprintd_available() {
  return with_system_bus([](GDBusConnection* bus, GMainContext*) {
    if (!bus) return false;
    Reader reader = find_reader(bus);
    return !reader.path.empty() && !reader.fingers.empty();
  });
}

BiometricBackend fprintd_backend() {
  return BiometricBackend{evaluate, fprintd_available};
}

}  // namespace tarnovell::platform
