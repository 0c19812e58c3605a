/*
 * Shows one placement as a GTK window and keeps its picture current. reload() turns the snapshot
 * into a timeline, and schedule() arms one timer for the next entry and one for the next reload;
 * both timers lead back to schedule(), so the cycle runs until the destructor stops it. No
 * finished layout is kept: on_draw picks the entry for the present moment and lays it out anew.
 * Dragging and the menu change placement_ and then ask the host to save.
 */
#include "host/widget_window.h"

#include <cmath>
#include <cstdio>
#include <ctime>

#include "draw/paint.h"
#include "host/jar_picker_dialog.h"
#include "host/widget_host.h"
#include "layout.h"
#include "words.h"

namespace tarnovell::widget {
namespace {

// Wall-clock seconds since 1970 with a fraction, the scale on which entry dates and reload_at are
// compared.
double now_seconds() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return static_cast<double>(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// What a test (or a curious user) reads: one line per drawing with the texts drawn.
void trace_drawing(const Layout& layout, const Look& look) {
  std::string line = "drawn " + std::string(kind_name(layout.kind)) + " " +
                     std::string(size_name(layout.size)) + " " +
                     std::string(view_name(layout.view)) + " " + std::string(look.name) + ":";
  for (const Box& b : layout.boxes) {
    if (b.type == Box::Type::text) line += " " + b.text + " |";
  }
  std::printf("%s\n", line.c_str());
  // Stdout is block-buffered when it goes to a pipe, so without the flush a reader would get the
  // line late.
  std::fflush(stdout);
}

}  // namespace

WidgetWindow::WidgetWindow(WidgetHost& host, Placement placement)
    : host_(host), placement_(std::move(placement)) {
  window_ = gtk_application_window_new(host_.app());
  GtkWindow* win = GTK_WINDOW(window_);
  gtk_window_set_title(win, placement_.kind == Kind::goal ? "Savings goal" : "Jars");
  gtk_window_set_decorated(win, FALSE);
  gtk_window_set_resizable(win, FALSE);
  gtk_window_set_skip_taskbar_hint(win, TRUE);
  gtk_window_set_skip_pager_hint(win, TRUE);
  gtk_window_set_keep_below(win, TRUE);
  gtk_window_stick(win);
  gtk_window_set_accept_focus(win, FALSE);
  // Round corners need a visual with alpha (a compositing desktop); else the corners are square.
  GdkScreen* screen = gtk_widget_get_screen(window_);
  if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen);
      rgba && gdk_screen_is_composited(screen)) {
    gtk_widget_set_visual(window_, rgba);
  }
  // Keeps GTK from painting the theme's background, so on_draw decides what each pixel holds.
  gtk_widget_set_app_paintable(window_, TRUE);

  area_ = gtk_drawing_area_new();
  // A drawing area gets no button presses by default; without this mask on_button would not run.
  gtk_widget_add_events(area_, GDK_BUTTON_PRESS_MASK);
  gtk_container_add(GTK_CONTAINER(window_), area_);
  g_signal_connect(area_, "draw", G_CALLBACK(on_draw), this);
  g_signal_connect(area_, "button-press-event", G_CALLBACK(on_button), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  // Size and stored position are set before the window is shown, so it does not first appear
  // elsewhere. reload() needs area_ to exist, as it queues a draw on it.
  resize();
  if (placement_.x && placement_.y) gtk_window_move(win, *placement_.x, *placement_.y);
  reload();
  gtk_widget_show_all(window_);
}

// Timers and signal handlers hold a bare pointer to this object, so they go first; destroying the
// window while they were connected could call back into a half-destroyed object. An id of 0 means
// no timer is armed.
WidgetWindow::~WidgetWindow() {
  if (entry_timer_) g_source_remove(entry_timer_);
  if (reload_timer_) g_source_remove(reload_timer_);
  g_signal_handlers_disconnect_by_data(area_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(window_);
}

// The window is not resizable, so GTK sizes it by its content: the area's size request has to
// change along with the window, or a new size would not take hold.
void WidgetWindow::resize() {
  const Extent e = widget_extent(placement_.size);
  gtk_widget_set_size_request(area_, static_cast<int>(e.width), static_cast<int>(e.height));
  gtk_window_resize(GTK_WINDOW(window_), static_cast<int>(e.width), static_cast<int>(e.height));
}

void WidgetWindow::reload() {
  const double now = now_seconds();
  // The chosen jar is built into the timeline here, so a change of placement_.jar needs reload();
  // redraw() alone would still show the old jar.
  timeline_ = make_timeline(load_snapshot(), now, placement_.jar);
  schedule();
  redraw();
}

void WidgetWindow::redraw() {
  gtk_widget_queue_draw(area_);
}

// Drops both timers and arms them again from timeline_, so it may be called at any moment without
// leaving a second pair running.
void WidgetWindow::schedule() {
  if (entry_timer_) g_source_remove(entry_timer_);
  if (reload_timer_) g_source_remove(reload_timer_);
  entry_timer_ = reload_timer_ = 0;
  const double now = now_seconds();
  // Stops at the first entry dated after now, which is the next one due as long as the entries run
  // in ascending date. With no later entry only the reload timer is armed.
  for (const Entry& e : timeline_.entries) {
    if (e.date > now) {
      // A little after the moment, so the drawing surely falls on the new entry.
      const double ms = std::ceil((e.date - now) * 1000) + 20;
      // An entry 1.5 s ahead gives 1500 + 20 = 1520 ms.
      entry_timer_ = g_timeout_add(static_cast<guint>(ms), on_entry_due, this);
      break;
    }
  }
  // Waits at least one second: a reload_at already past would give a negative wait, which must not
  // reach the unsigned cast, and a wait of zero would reload in a tight loop. 12.2 s rounds up to
  // 13.
  const double wait = std::max(1.0, timeline_.reload_at - now);
  reload_timer_ = g_timeout_add_seconds(static_cast<guint>(std::ceil(wait)), on_reload_due, this);
}

gboolean WidgetWindow::on_entry_due(gpointer self) {
  auto* w = static_cast<WidgetWindow*>(self);
  // This timer ends with the return value below, so its id is cleared before schedule() could try
  // to remove it. The reload timer is armed anew for the same reload_at, so its due time stays.
  w->entry_timer_ = 0;
  w->schedule();
  w->redraw();
  return G_SOURCE_REMOVE;
}

gboolean WidgetWindow::on_reload_due(gpointer self) {
  auto* w = static_cast<WidgetWindow*>(self);
  w->reload_timer_ = 0;
  // reload() also replaces a pending entry timer, which belongs to the old timeline.
  w->reload();
  return G_SOURCE_REMOVE;
}

// Follows the entry that is current now, as the drawing does; an entry without a snapshot falls
// back to the system language.
Lang WidgetWindow::lang() const {
  const Entry& e = current_entry(timeline_, now_seconds());
  return e.snapshot ? resolve_lang(*e.snapshot) : system_lang();
}

gboolean WidgetWindow::on_draw(GtkWidget*, cairo_t* cr, gpointer self) {
  auto* w = static_cast<WidgetWindow*>(self);
  // The entry is chosen at drawing time, so a redraw for another reason, such as the window being
  // uncovered, is right even if no timer has fired.
  const Entry& entry = current_entry(w->timeline_, now_seconds());
  const Layout layout =
      layout_entry(w->placement_.kind, w->placement_.size, entry, w->host_.text());
  const Look look =
      choose_look(entry.snapshot ? std::optional(entry.snapshot->theme) : std::nullopt,
                  w->host_.prefers_dark(), Rendering::full_colour);
  // Clears the area to transparent so nothing old shows in the round corners. The SOURCE operator
  // replaces pixels; the default one would blend a fully transparent colour and change nothing.
  // The restore brings the default back for paint().
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  paint(cr, layout, look, w->host_.text());
  atk_object_set_name(gtk_widget_get_accessible(w->area_), accessible_text(layout).c_str());
  if (w->host_.trace()) trace_drawing(layout, look);
  return TRUE;
}

gboolean WidgetWindow::on_button(GtkWidget*, GdkEventButton* ev, gpointer self) {
  auto* w = static_cast<WidgetWindow*>(self);
  // A double click also sends its own event type besides the plain presses; only the plain ones
  // count.
  if (ev->type != GDK_BUTTON_PRESS) return FALSE;
  if (ev->button == GDK_BUTTON_PRIMARY) {
    // Hands the drag to the window manager; the new position comes back through on_configure.
    gtk_window_begin_move_drag(GTK_WINDOW(w->window_), static_cast<int>(ev->button),
                               static_cast<int>(ev->x_root), static_cast<int>(ev->y_root),
                               ev->time);
    return TRUE;
  }
  if (ev->button == GDK_BUTTON_SECONDARY) {
    w->show_menu(ev);
    return TRUE;
  }
  return FALSE;
}

gboolean WidgetWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer self) {
  auto* w = static_cast<WidgetWindow*>(self);
  int x = 0, y = 0;
  gtk_window_get_position(GTK_WINDOW(w->window_), &x, &y);
  // An unset coordinate differs from every number, so the first event of a widget without a
  // position records one. Events that leave the position alone, such as a mere size change, save
  // nothing.
  if (w->placement_.x != x || w->placement_.y != y) {
    w->placement_.x = x;
    w->placement_.y = y;
    w->host_.save_soon();
  }
  return FALSE;
}

void WidgetWindow::show_menu(GdkEventButton* ev) {
  const Words words{lang()};
  GtkWidget* menu = gtk_menu_new();
  auto item = [&](const std::string& label, std::function<void()> action) {
    GtkWidget* it = gtk_menu_item_new_with_label(label.c_str());
    // The action lives on the heap because the menu outlasts this function. The signal connection
    // owns it and deletes it when the item is destroyed with its menu.
    auto* fn = new std::function<void()>(std::move(action));
    g_signal_connect_data(
        it, "activate",
        G_CALLBACK(+[](GtkMenuItem*, gpointer f) { (*static_cast<std::function<void()>*>(f))(); }),
        fn, [](gpointer f, GClosure*) { delete static_cast<std::function<void()>*>(f); },
        GConnectFlags(0));
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), it);
  };
  if (placement_.kind == Kind::goal) {
    item(words.choose_jar(), [this] {
      show_jar_picker(GTK_WINDOW(window_), placement_.jar, lang(), [this](std::string id) {
        placement_.jar = std::move(id);
        host_.save_soon();
        reload();
      });
    });
  }
  for (Size s : {Size::small, Size::medium, Size::large}) {
    // Lists only the other sizes of this kind: a medium jars widget gets just "large".
    if (!offers_size(placement_.kind, s) || s == placement_.size) continue;
    item(words.size_name(size_name(s)), [this, s] {
      placement_.size = s;
      resize();
      host_.save_soon();
      // The timeline does not depend on the size, so a redraw is enough here.
      redraw();
    });
  }
  gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
  WidgetHost& host = host_;
  item(words.add_jars(), [&host] { host.add({Kind::jars, Size::medium, std::nullopt, {}, {}}); });
  item(words.add_goal(), [&host] { host.add({Kind::goal, Size::small, std::nullopt, {}, {}}); });
  // Removing destroys this window: run it once the menu is gone.
  item(words.remove(), [this] {
    g_idle_add_full(
        G_PRIORITY_DEFAULT_IDLE,
        +[](gpointer self) {
          auto* w = static_cast<WidgetWindow*>(self);
          // w may be gone after this call, so nothing may touch it any more.
          w->host_.remove(w);
          return G_SOURCE_REMOVE;
        },
        this, nullptr);
  });
  gtk_widget_show_all(menu);
  // GTK closes the menu before it activates the chosen item. Destroying the menu right here would
  // free the item's action before it ran, so that waits for an idle moment.
  g_signal_connect(menu, "deactivate", G_CALLBACK(+[](GtkMenuShell* m, gpointer) {
                     g_idle_add(
                         +[](gpointer m2) {
                           gtk_widget_destroy(GTK_WIDGET(m2));
                           return G_SOURCE_REMOVE;
                         },
                         m);
                   }),
                   nullptr);
  gtk_menu_popup_at_pointer(GTK_MENU(menu), reinterpret_cast<GdkEvent*>(ev));
}

}  // namespace tarnovell::widget
