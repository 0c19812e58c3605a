// The keychain layer over libsecret.
#include <libsecret/secret.h>

#include "platform/keychain.h"

namespace tarnovell::platform {
namespace {

const SecretSchema* schema() {
  static const SecretSchema s = {"io.tarnovell.wallet.Item",
                                 SECRET_SCHEMA_NONE,
                                 {
                                     {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                 },
                                 0,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr,
                                 nullptr};
  return &s;
}

constexpr const char* kServiceName = "org.freedesktop.secrets";

// Whether anything answers for the Secret Service: no session bus, or no owner of its name (not
// running and not startable), is a keyring that is absent. Asked after a failure, as the error
// of a cancelled prompt is a D-Bus error like any other.
bool service_absent() {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return true;
  GVariant* owned = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kServiceName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1,
      nullptr, nullptr);
  gboolean has_owner = FALSE;
  if (owned) {
    g_variant_get(owned, "(b)", &has_owner);
    g_variant_unref(owned);
  }
  g_object_unref(bus);
  return !has_owner;
}

KeychainError take_error(GError* err, const char* fallback) {
  KeychainError e{err && err->message ? err->message : fallback, service_absent()};
  if (err) g_error_free(err);
  return e;
}

}  // namespace

Expected<std::optional<SecureBytes>, KeychainError> keychain_read(std::string_view service,
                                                                  std::string_view account) {
  const std::string svc(service), acct(account);
  GError* err = nullptr;
  SecretValue* value = secret_password_lookup_binary_sync(
      schema(), nullptr, &err, "service", svc.c_str(), "account", acct.c_str(), nullptr);
  if (err) return unexpected(take_error(err, "secret store lookup failed"));
  if (!value) return std::optional<SecureBytes>{};
  gsize len = 0;
  const gchar* data = secret_value_get(value, &len);
  SecureBytes out(reinterpret_cast<const std::uint8_t*>(data), len);
  secret_value_unref(value);
  return std::optional<SecureBytes>(std::move(out));
}

Expected<void, KeychainError> keychain_set(std::string_view service, std::string_view account,
                                           std::span<const std::uint8_t> data) {
  const std::string svc(service), acct(account);
  const std::string label = svc + " (" + acct + ")";
  SecretValue* value =
      secret_value_new(reinterpret_cast<const gchar*>(data.data()),
                       static_cast<gssize>(data.size()), "application/octet-stream");
  GError* err = nullptr;
  gboolean ok = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT,
                                                  label.c_str(), value, nullptr, &err, "service",
                                                  svc.c_str(), "account", acct.c_str(), nullptr);
  secret_value_unref(value);
  if (!ok || err) return unexpected(take_error(err, "secret store refused the item"));
  return {};
}

Expected<bool, KeychainError> keychain_delete(std::string_view service, std::string_view account) {
  const std::string svc(service), acct(account);
  GError* err = nullptr;
  gboolean removed = secret_password_clear_sync(schema(), nullptr, &err, "service", svc.c_str(),
                                                "account", acct.c_str(), nullptr);
  if (err) return unexpected(take_error(err, "secret store delete failed"));
  return removed != FALSE;
}

// Asked of the service over D-Bus itself: libsecret's search builds an item object per hit
// and leaks a little of each.
Expected<std::vector<std::string>, KeychainError> keychain_accounts(std::string_view service) {
  const std::string svc(service);
  GError* err = nullptr;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err);
  if (!bus) return unexpected(take_error(err, "no session bus"));
  auto call = [&](const char* path, const char* iface, const char* method, GVariant* args,
                  const char* reply) {
    return g_dbus_connection_call_sync(bus, kServiceName, path, iface, method, args,
                                       G_VARIANT_TYPE(reply), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
                                       &err);
  };
  GVariantBuilder wanted;
  g_variant_builder_init(&wanted, G_VARIANT_TYPE("a{ss}"));
  g_variant_builder_add(&wanted, "{ss}", "xdg:schema", schema()->name);
  g_variant_builder_add(&wanted, "{ss}", "service", svc.c_str());
  GVariant* found = call("/org/freedesktop/secrets", "org.freedesktop.Secret.Service",
                         "SearchItems", g_variant_new("(a{ss})", &wanted), "(aoao)");
  std::vector<std::string> accounts;
  if (found) {
    for (gsize half = 0; half < 2 && !err; ++half) {
      GVariant* paths = g_variant_get_child_value(found, half);
      for (gsize i = 0; i < g_variant_n_children(paths) && !err; ++i) {
        const gchar* path = nullptr;
        g_variant_get_child(paths, i, "&o", &path);
        GVariant* got =
            call(path, "org.freedesktop.DBus.Properties", "Get",
                 g_variant_new("(ss)", "org.freedesktop.Secret.Item", "Attributes"), "(v)");
        if (!got) break;
        GVariant* attrs = nullptr;
        g_variant_get(got, "(v)", &attrs);
        const gchar* account = nullptr;
        if (g_variant_is_of_type(attrs, G_VARIANT_TYPE("a{ss}")) &&
            g_variant_lookup(attrs, "account", "&s", &account))
          accounts.emplace_back(account);
        g_variant_unref(attrs);
        g_variant_unref(got);
      }
      g_variant_unref(paths);
    }
    g_variant_unref(found);
  }
  g_object_unref(bus);
  if (err) return unexpected(take_error(err, "secret store search failed"));
  return accounts;
}

wallet::SecretStore secret_service_store() {
  return {keychain_read, keychain_set, keychain_delete, keychain_accounts};
}

}  // namespace tarnovell::platform
