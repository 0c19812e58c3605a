#include "session/settings.h"

#include "base/atomic_file.h"
#include "base/file_read.h"
#include "net/server_address.h"
#include "wallet/text_checks.h"

namespace tarnovell {
namespace {

Json optional_text(const std::optional<std::string>& v) {
  return v ? Json(*v) : Json(nullptr);
}

bool bool_or(const Json& obj, const char* key, bool fallback) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

const std::string* string_at(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

Settings damaged() {
  Settings s;
  s.tor = true;
  return s;
}

}  // namespace

Settings default_settings() {
  return Settings{};
}

Json settings_to_json(const Settings& s) {
  Json j = Json::object();
  j["server"] = optional_text(s.server);
  j["tor"] = s.tor;
  j["fiat"] = s.fiat;
  j["language"] = optional_text(s.language);
  j["show_blocks"] = s.show_blocks;
  j["unit"] = s.unit;
  j["main_name"] = optional_text(s.main_name);
  j["auto_update"] = s.auto_update;
  j["tray"] = s.tray;
  j["notify"] = s.notify;
  j["sound"] = s.sound;
  j["widget"] = s.widget;
  j["widget_amounts"] = s.widget_amounts;
  return j;
}

Settings settings_from_json(const Json& doc) {
  if (!doc.is_object()) return damaged();
  Settings s;

  if (auto it = doc.find("tor"); it != doc.end()) s.tor = it->is_boolean() ? it->get<bool>() : true;

  if (const std::string* server = string_at(doc, "server")) {
    if (auto v = net::validate_server_url(*server)) {
      s.server = *v;
    } else {
      s.tor = true;  // a refused server may have been meant to go through Tor
    }
  }

  if (const std::string* fiat = string_at(doc, "fiat")) {
    if (fiat->empty()) {
      s.fiat.clear();
    } else {
      s.fiat = wallet::check_currency(*fiat).value_or("EUR");
    }
  }

  if (const std::string* lang = string_at(doc, "language");
      lang && (*lang == "de" || *lang == "en"))
    s.language = *lang;
  s.show_blocks = bool_or(doc, "show_blocks", true);
  if (const std::string* unit = string_at(doc, "unit"); unit && (*unit == "sats" || *unit == "btc"))
    s.unit = *unit;
  if (const std::string* name = string_at(doc, "main_name")) {
    if (auto v = wallet::validate_account_name(*name)) s.main_name = *v;
  }
  s.auto_update = bool_or(doc, "auto_update", true);
  s.tray = bool_or(doc, "tray", false);
  s.notify = bool_or(doc, "notify", false);
  s.sound = bool_or(doc, "sound", false);
  s.widget = bool_or(doc, "widget", false);
  s.widget_amounts = bool_or(doc, "widget_amounts", false);
  return s;
}

Settings load_settings(const std::filesystem::path& data_dir) {
  auto bytes = read_file(data_dir / kSettingsFile);
  if (!bytes) return is_not_found(bytes.error()) ? default_settings() : damaged();
  auto doc = parse_json_strict(*bytes);
  if (!doc) return damaged();
  return settings_from_json(*doc);
}

Result<void> save_settings(const std::filesystem::path& data_dir, const Settings& settings) {
  return write_file_atomic(data_dir / kSettingsFile, json_pretty(settings_to_json(settings)));
}

Result<void> save_settings(const std::filesystem::path& data_dir, const Settings& settings,
                           OrderedFile& file, std::uint64_t ticket) {
  return file.write(data_dir / kSettingsFile, ticket, json_pretty(settings_to_json(settings)));
}

}  // namespace tarnovell
