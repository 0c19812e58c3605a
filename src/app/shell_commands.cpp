#include "app/shell_commands.h"

#include <memory>

#include "app/dropped_files.h"
#include "app/opened_links.h"
#include "app/product.h"
#include "app/ui_state.h"
#include "app/widget_snapshot.h"
#include "base/json.h"
#include "net/net_context.h"
#include "session/app_context.h"
#include "session/command_call.h"
#include "session/session.h"
#include "session/settings_change.h"
#include "session/task_runtime.h"

namespace tarnovell {
namespace {

void call(const std::function<void()>& f) {
  if (f) f();
}

}  // namespace

CommandReply mac_ui(AppContext& app, const Json& args) {
  CommandArgs a("mac_ui", args);
  auto raw = a.required("ui");
  if (auto failed = a.failure()) return *failed;
  auto ui = ui_from_json(**raw);
  if (!ui) return CommandReply::failure(a.invalid("ui", ui.error().what));

  {
    auto widget = app.state.widget.lock();
    widget->theme = ui->theme;
    widget->en = ui->en;
    widget->hidden = ui->hidden;
  }
  // The snapshot needs `inner`, which a worker may hold across its work: written on the pool.
  AppState* state = &app.state;
  app.runtime.spawn([state] { write_widget_snapshot(*state); });
  const bool unlocked = ui->unlocked;
  *app.frontend.ui.lock() = std::move(*ui);
  call(app.desktop.refresh_menus);
  if (unlocked) {
    std::optional<std::string> psbt;
    {
      auto waiting = app.frontend.opened_psbt.lock();
      psbt = std::move(*waiting);
      waiting->reset();
    }
    if (psbt && app.desktop.emit) app.desktop.emit("psbt-dropped", *psbt);
  }
  return CommandReply::success();
}

CommandReply take_opened(AppContext& app, const Json&) {
  std::optional<std::string> link;
  {
    auto opened = app.frontend.opened.lock();
    link = std::move(*opened);
    opened->reset();
  }
  return CommandReply::success(link ? Json(*link) : Json(nullptr));
}

CommandReply mac_event(AppContext& app, const Json& args) {
  CommandArgs a("mac_event", args);
  auto raw = a.required("event");
  if (auto failed = a.failure()) return *failed;
  auto event = mac_event_from_json(**raw);
  if (!event) return CommandReply::failure(a.invalid("event", event.error().what));
  auto background = a.boolean("background");
  if (auto failed = a.failure()) return *failed;

  bool notify, sound;
  {
    auto settings = app.state.settings_copy.lock();
    notify = settings->notify;
    sound = settings->sound;
  }
  // Haptic feedback has no counterpart on this desktop; sound and notification remain.
  if (*event == MacEvent::sent) return CommandReply::success();
  if (sound) call(app.desktop.play_payment_sound);
  if (notify && *background && app.desktop.notify) {
    bool en = app.frontend.ui.lock()->en;
    bool incoming = *event == MacEvent::incoming;
    Notification n;
    if (en) {
      n.title = incoming ? "Payment received" : "Payment confirmed";
      n.body = incoming ? "A payment is on its way to you." : "A payment to you is now in a block.";
    } else {
      n.title = incoming ? "Zahlung eingegangen" : "Zahlung bestätigt";
      n.body = incoming ? "Eine Zahlung ist unterwegs zu dir."
                        : "Eine Zahlung an dich ist jetzt in einem Block.";
    }
    app.desktop.notify(n);
  }
  return CommandReply::success();
}

CommandReply set_mac_preferences(AppContext& app, const Json& args) {
  CommandArgs a("set_mac_preferences", args);
  auto tray = a.optional_bool("tray");
  auto notify = a.optional_bool("notify");
  auto sound = a.optional_bool("sound");
  auto widget = a.optional_bool("widget");
  auto amounts = a.optional_bool("widgetAmounts");
  if (auto failed = a.failure()) return *failed;

  // A failed save takes the switches back: the answer says they were not stored.
  auto saved = change_settings(app.state, [&](Settings& s) {
    if (*tray) s.tray = **tray;
    if (*notify) s.notify = **notify;
    if (*sound) s.sound = **sound;
    if (*widget) s.widget = **widget;
    if (*amounts) s.widget_amounts = **amounts;
  });
  if (!saved) return CommandReply::failure(saved.error());
  if (*widget || *amounts) {
    if (*widget && !**widget) {
      auto inner = app.state.inner.lock();
      auto w = app.state.widget.lock();
      remove_widget_snapshot(app.state, *w);
    } else {
      write_widget_snapshot(app.state);
    }
  }

  if ((*tray || (*notify && **notify)) && app.desktop.post_to_main) {
    std::optional<bool> show_tray = *tray;
    bool ask = *notify && **notify;
    Desktop* d = &app.desktop;
    app.desktop.post_to_main([d, show_tray, ask] {
      if (show_tray && d->set_tray_visible) d->set_tray_visible(*show_tray);
      if (ask) call(d->request_notification_permission);
    });
  }
  return CommandReply::success();
}

CommandReply lock_command(AppContext& app, const Json&) {
  lock_wallet(app.state);
  app.net.operations.end_all();
  return CommandReply::success();
}

CommandReply cancel_send(AppContext& app, const Json&) {
  auto inner = app.state.inner.lock();
  replace_pending_send(*inner, std::nullopt);
  return CommandReply::success();
}

void lock_and_notify(AppContext& app) {
  // Locked at once; the ended session is closed on a worker, since giving back change and closing
  // the wallet databases write to disk and this runs on the main thread.
  auto ended = std::make_shared<EndedSession>(take_locked_session(app.state));
  app.net.operations.end_all();
  if (app.desktop.emit) app.desktop.emit("locked", nullptr);
  app.runtime.spawn([ended] { close_session(std::move(*ended)); });
}

void open_links(AppContext& app, const std::vector<std::string>& urls) {
  auto link = first_bitcoin_link(urls);
  if (!link) return;
  call(app.desktop.show_main_window);
  *app.frontend.opened.lock() = *link;
  if (app.desktop.emit) app.desktop.emit("opened", *link);
}

void files_dropped(AppContext& app, const std::vector<std::string>& paths) {
  std::vector<std::filesystem::path> p(paths.begin(), paths.end());
  auto psbt = psbt_from_dropped(p);
  if (!app.desktop.emit) return;
  if (psbt) {
    app.desktop.emit("psbt-dropped", *psbt);
  } else {
    app.desktop.emit("drop-unknown", nullptr);
  }
}

void open_files(AppContext& app, const std::vector<std::string>& paths) {
  std::vector<std::filesystem::path> p(paths.begin(), paths.end());
  auto psbt = psbt_from_dropped(p);
  call(app.desktop.show_main_window);
  if (!psbt) {
    if (app.desktop.emit) app.desktop.emit("drop-unknown", nullptr);
    return;
  }
  // Before the page shows an unlocked wallet nothing there listens for a PSBT.
  if (!app.frontend.ui.lock()->unlocked) {
    *app.frontend.opened_psbt.lock() = std::move(*psbt);
    return;
  }
  if (app.desktop.emit) app.desktop.emit("psbt-dropped", *psbt);
}

void on_menu_event(AppContext& app, const std::string& id) {
  if (id == "tray-open") {
    call(app.desktop.show_main_window);
  } else if (id == "tray-lock") {
    lock_and_notify(app);
  } else if (id == "website" || id == "contact") {
    if (app.desktop.open_uri) app.desktop.open_uri(id == "website" ? kWebsiteUrl : kContactUrl);
  } else if (id == "tray-receive") {
    call(app.desktop.show_main_window);
    if (app.desktop.emit) app.desktop.emit("menu", "receive");
  } else {
    call(app.desktop.show_main_window);
    if (app.desktop.emit) app.desktop.emit("menu", id);
    call(app.desktop.refresh_menus);
  }
}

}  // namespace tarnovell
