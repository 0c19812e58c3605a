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

KeychainError take_error(GError* err, const char* fallback) {
  KeychainError e{err && err->message ? err->message : fallback};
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

wallet::SecretStore secret_service_store() {
  return {keychain_read, keychain_set, keychain_delete};
}

}  // namespace tarnovell::platform
