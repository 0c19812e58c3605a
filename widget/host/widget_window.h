// One placed widget on the desktop: an undecorated window kept below the others, showing the
// current entry of its timeline. Dragged with the left button; the right button opens its menu.
#pragma once

#include <functional>

#include <gtk/gtk.h>

#include "draw/pango_text.h"
#include "placements.h"
#include "timeline.h"

namespace tarnovell::widget {

class WidgetHost;

class WidgetWindow {
 public:
  WidgetWindow(WidgetHost& host, Placement placement);
  ~WidgetWindow();
  WidgetWindow(const WidgetWindow&) = delete;
  WidgetWindow& operator=(const WidgetWindow&) = delete;

  const Placement& placement() const { return placement_; }
  // Reads the snapshot file again, builds a new timeline and redraws.
  void reload();
  // Redraws the current entry (the desktop's appearance changed).
  void redraw();

 private:
  static gboolean on_draw(GtkWidget*, cairo_t* cr, gpointer self);
  static gboolean on_button(GtkWidget*, GdkEventButton* ev, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEventConfigure*, gpointer self);
  static gboolean on_entry_due(gpointer self);
  static gboolean on_reload_due(gpointer self);

  void schedule();
  void resize();
  void show_menu(GdkEventButton* ev);
  Lang lang() const;

  WidgetHost& host_;
  Placement placement_;
  Timeline timeline_;
  GtkWidget* window_ = nullptr;
  GtkWidget* area_ = nullptr;
  guint entry_timer_ = 0;
  guint reload_timer_ = 0;
};

}  // namespace tarnovell::widget
