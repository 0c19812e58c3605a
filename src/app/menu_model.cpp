#include "app/menu_model.h"

#include "app/product.h"

namespace tarnovell {
namespace {

using Kind = MenuItem::Kind;

struct Labels {
  bool en;
  std::string operator()(const char* de, const char* english) const { return en ? english : de; }
};

MenuItem action(std::string id, std::string label, std::string accel, bool enabled) {
  MenuItem m;
  m.id = std::move(id);
  m.label = std::move(label);
  m.accel = std::move(accel);
  m.enabled = enabled;
  return m;
}

MenuItem check(std::string id, std::string label, std::string accel, bool enabled, bool on) {
  MenuItem m = action(std::move(id), std::move(label), std::move(accel), enabled);
  m.kind = Kind::check;
  m.checked = on;
  return m;
}

MenuItem separator() {
  MenuItem m;
  m.kind = Kind::separator;
  return m;
}

MenuItem standard(StandardItem s, std::string label, std::string accel = {}) {
  MenuItem m;
  m.kind = Kind::standard;
  m.standard = s;
  m.label = std::move(label);
  m.accel = std::move(accel);
  return m;
}

// The About dialog speaks the window's language, not the desktop's.
MenuItem about(std::string label, std::string note, std::string dismiss) {
  MenuItem m = standard(StandardItem::about, std::move(label));
  m.note = std::move(note);
  m.dismiss = std::move(dismiss);
  return m;
}

MenuItem disabled_line(std::string id, std::string label) {
  return action(std::move(id), std::move(label), {}, false);
}

}  // namespace

std::vector<Menu> build_menu_bar(const Ui& ui) {
  Labels t{ui.en};
  bool u = ui.unlocked;
  std::vector<Menu> bar;

  bar.push_back(
      {"Tarnovell",
       {
           about(t("Über Tarnovell", "About Tarnovell"),
                 std::string(ui.en ? kProductComment : kProductCommentGerman),
                 t("_Schließen", "_Close")),
           action("check-update", t("Nach Updates suchen …", "Check for Updates…"), {}, true),
           separator(),
           action("settings", t("Einstellungen …", "Settings…"), "<Primary>comma", u),
           separator(),
           standard(StandardItem::quit, t("Tarnovell beenden", "Quit Tarnovell"), "<Primary>q"),
       }});

  bar.push_back({"Wallet",
                 {
                     action("receive", t("Empfangen …", "Receive…"), "<Primary>r", u),
                     action("send", t("Senden …", "Send…"), "<Primary>n", u),
                     action("psbt", t("PSBT öffnen …", "Open PSBT…"), "<Primary><Shift>o", u),
                     separator(),
                     action("ask", t("Tarnovell fragen …", "Ask Tarnovell…"), "<Primary>k", u),
                     action("accounts", t("Konto wechseln …", "Switch Account…"), "<Primary>o", u),
                     action("refresh", t("Aktualisieren", "Refresh"), "<Primary><Shift>r", u),
                     separator(),
                     action("lock", t("Sperren", "Lock"), "<Primary>l", u),
                 }});

  bar.push_back(
      {t("Bearbeiten", "Edit"),
       {
           standard(StandardItem::undo, t("Widerrufen", "Undo"), "<Primary>z"),
           standard(StandardItem::redo, t("Wiederholen", "Redo"), "<Primary><Shift>z"),
           separator(),
           standard(StandardItem::cut, t("Ausschneiden", "Cut"), "<Primary>x"),
           standard(StandardItem::copy, t("Kopieren", "Copy"), "<Primary>c"),
           standard(StandardItem::paste, t("Einsetzen", "Paste"), "<Primary>v"),
           standard(StandardItem::select_all, t("Alles auswählen", "Select All"), "<Primary>a"),
       }});

  MenuItem design;
  design.kind = Kind::submenu;
  design.label = t("Design", "Appearance");
  design.children = {
      check("theme-dark", t("Dunkel", "Dark"), {}, true, ui.theme == "dark"),
      check("theme-light", t("Hell", "Light"), {}, true, ui.theme == "light"),
      check("theme-system", t("Wie das System", "Match System"), {}, true, ui.theme == "system"),
  };
  bar.push_back({t("Darstellung", "View"),
                 {
                     check("unit-sats", "In sats", "<Primary>1", u, ui.unit == "sats"),
                     check("unit-btc", "In BTC", "<Primary>2", u, ui.unit == "btc"),
                     check("hide-balance", t("Guthaben verbergen", "Hide Balance"),
                           "<Primary><Shift>h", u, ui.hidden),
                     separator(),
                     design,
                     separator(),
                     standard(StandardItem::fullscreen, t("Vollbild", "Enter Full Screen"), "F11"),
                 }});

  // There is no dock here: the minimise item says what it does.
  bar.push_back({t("Fenster", "Window"),
                 {
                     standard(StandardItem::minimize, t("Minimieren", "Minimize")),
                     standard(StandardItem::zoom, t("Zoomen", "Zoom")),
                     separator(),
                     standard(StandardItem::close_window, t("Fenster schließen", "Close Window"),
                              "<Primary>w"),
                 }});

  bar.push_back(
      {t("Hilfe", "Help"),
       {
           action("help", t("Tarnovell-Hilfe", "Tarnovell Help"), "<Primary>question", u),
           separator(),
           action("website", std::string(kWebsiteHost), {}, true),
           action("contact", t("Kontakt und Sicherheitsmeldungen", "Contact and Security Reports"),
                  {}, true),
       }});
  return bar;
}

std::vector<MenuItem> build_tray_menu(const Ui& ui) {
  Labels t{ui.en};
  std::vector<MenuItem> m;
  if (!ui.unlocked) m.push_back(disabled_line("tray-locked", t("Gesperrt", "Locked")));
  if (ui.block) m.push_back(disabled_line("tray-block", *ui.block));
  if (ui.price) m.push_back(disabled_line("tray-price", *ui.price));
  if (!m.empty()) m.push_back(separator());
  m.push_back(
      action("tray-open",
             ui.unlocked ? t("Tarnovell öffnen", "Open Tarnovell") : t("Entsperren …", "Unlock…"),
             {}, true));
  if (ui.unlocked) {
    m.push_back(action("tray-receive", t("Empfangen …", "Receive…"), {}, true));
    m.push_back(action("tray-lock", t("Sperren", "Lock"), {}, true));
  }
  m.push_back(separator());
  m.push_back(standard(StandardItem::quit, t("Tarnovell beenden", "Quit Tarnovell")));
  return m;
}

}  // namespace tarnovell
