#include "app/shell_commands.h"

#include <memory>

#include "app/dropped_files.h"
#include "app/opened_links.h"
#include "app/product.h"
#include "app/ui_state.h"
#include "app/widget_snapshot.h"
#include "commands/session.h"

namespace tarnovell {
namespace {

template <class T>
CommandReply failed(const Result<T>& r) {
  return CommandReply::failure(r.error());
}

void call(const std::function<void()>& f) {
  if (f) f();
}

}  // namespace

CommandReply mac_ui(Core& core, const Json& args) {
  CommandArgs a("mac_ui", args);
  auto raw = a.required("ui");
  if (!raw) return failed(raw);
  auto ui = ui_from_json(**raw);
  if (!ui) return CommandReply::failure(a.invalid("ui", ui.error().what));

  {
    auto inner = core.state.inner.lock();
    {
      auto widget = core.state.widget.lock();
      widget->theme = ui->theme;
      widget->en = ui->en;
      widget->hidden = ui->hidden;
    }
    write_widget_snapshot(core.state, *inner);
  }
  *core.mac.ui.lock() = std::move(*ui);
  call(core.desktop.refresh_menus);
  return CommandReply::success();
}

CommandReply take_opened(Core& core, const Json&) {
  std::optional<std::string> link;
  {
    auto opened = core.mac.opened.lock();
    link = std::move(*opened);
    opened->reset();
  }
  return CommandReply::success(link ? Json(*link) : Json(nullptr));
}

CommandReply mac_event(Core& core, const Json& args) {
  CommandArgs a("mac_event", args);
  auto raw = a.required("event");
  if (!raw) return failed(raw);
  auto event = mac_event_from_json(**raw);
  if (!event) return CommandReply::failure(a.invalid("event", event.error().what));
  auto background = a.boolean("background");
  if (!background) return failed(background);

  bool notify, sound;
  {
    auto inner = core.state.inner.lock();
    notify = inner->settings.notify;
    sound = inner->settings.sound;
  }
  // Haptic feedback has no counterpart on this desktop; sound and notification remain.
  if (*event == MacEvent::sent) return CommandReply::success();
  if (sound) call(core.desktop.play_payment_sound);
  if (notify && *background && core.desktop.notify) {
    bool en = core.mac.ui.lock()->en;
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
    core.desktop.notify(n);
  }
  return CommandReply::success();
}

CommandReply set_mac_preferences(Core& core, const Json& args) {
  CommandArgs a("set_mac_preferences", args);
  auto tray = a.optional_bool("tray");
  if (!tray) return failed(tray);
  auto notify = a.optional_bool("notify");
  if (!notify) return failed(notify);
  auto sound = a.optional_bool("sound");
  if (!sound) return failed(sound);
  auto widget = a.optional_bool("widget");
  if (!widget) return failed(widget);
  auto amounts = a.optional_bool("widgetAmounts");
  if (!amounts) return failed(amounts);

  Settings changed;
  std::uint64_t ticket = 0;
  {
    auto inner = core.state.inner.lock();
    Settings& s = inner->settings;
    if (*tray) s.tray = **tray;
    if (*notify) s.notify = **notify;
    if (*sound) s.sound = **sound;
    if (*widget) s.widget = **widget;
    if (*amounts) s.widget_amounts = **amounts;
    changed = s;
    ticket = core.state.settings_file.ticket();
  }
  // Written with `inner` released: the main thread's commands take it and must not wait for the
  // disk.
  auto saved = save_settings(core.state.data_dir, changed, core.state.settings_file, ticket);
  if (!saved) return CommandReply::failure(saved.error());
  if (*widget || *amounts) {
    auto inner = core.state.inner.lock();
    if (*widget && !**widget) {
      auto w = core.state.widget.lock();
      remove_widget_snapshot(core.state, *w);
    } else {
      write_widget_snapshot(core.state, *inner);
    }
  }

  if ((*tray || (*notify && **notify)) && core.desktop.post_to_main) {
    std::optional<bool> show_tray = *tray;
    bool ask = *notify && **notify;
    Desktop* d = &core.desktop;
    core.desktop.post_to_main([d, show_tray, ask] {
      if (show_tray && d->set_tray_visible) d->set_tray_visible(*show_tray);
      if (ask) call(d->request_notification_permission);
    });
  }
  return CommandReply::success();
}

CommandReply lock_command(Core& core, const Json&) {
  lock_wallet(core.state);
  return CommandReply::success();
}

CommandReply cancel_send(Core& core, const Json&) {
  auto inner = core.state.inner.lock();
  replace_pending_send(*inner, std::nullopt);
  return CommandReply::success();
}

void lock_and_notify(Core& core) {
  // Locked at once; the ended session is closed on a worker, since giving back change and closing
  // the wallet databases write to disk and this runs on the main thread.
  auto ended = std::make_shared<EndedSession>(take_locked_session(core.state));
  if (core.desktop.emit) core.desktop.emit("locked", nullptr);
  core.runtime.spawn([ended] { close_session(std::move(*ended)); });
}

void open_links(Core& core, const std::vector<std::string>& urls) {
  auto link = first_bitcoin_link(urls);
  if (!link) return;
  call(core.desktop.show_main_window);
  *core.mac.opened.lock() = *link;
  if (core.desktop.emit) core.desktop.emit("opened", *link);
}

void files_dropped(Core& core, const std::vector<std::string>& paths) {
  std::vector<std::filesystem::path> p(paths.begin(), paths.end());
  auto psbt = psbt_from_dropped(p);
  if (!core.desktop.emit) return;
  if (psbt) {
    core.desktop.emit("psbt-dropped", *psbt);
  } else {
    core.desktop.emit("drop-unknown", nullptr);
  }
}

void on_menu_event(Core& core, const std::string& id) {
  if (id == "tray-open") {
    call(core.desktop.show_main_window);
  } else if (id == "tray-lock") {
    lock_and_notify(core);
  } else if (id == "website" || id == "contact") {
    if (core.desktop.open_uri) core.desktop.open_uri(id == "website" ? kWebsiteUrl : kContactUrl);
  } else if (id == "tray-receive") {
    call(core.desktop.show_main_window);
    if (core.desktop.emit) core.desktop.emit("menu", "receive");
  } else {
    call(core.desktop.show_main_window);
    if (core.desktop.emit) core.desktop.emit("menu", id);
    call(core.desktop.refresh_menus);
  }
}

}  // namespace tarnovell
