#include <canberra-gtk.h>
#include <libnotify/notify.h>

#include "platform/linux/gtk_parts.h"

namespace tarnovell::platform {

void show_notification(const Notification& n) {
  if (!notify_is_initted() && !notify_init("Tarnovell")) return;
  NotifyNotification* note =
      notify_notification_new(n.title.c_str(), n.body.c_str(), "io.tarnovell.wallet");
  notify_notification_show(note, nullptr);
  g_object_unref(note);
}

void play_payment_sound(GtkWidget* window) {
  // The freedesktop sound theme's chime for a completed event; silent where the theme has none.
  if (window) {
    ca_gtk_play_for_widget(window, 0, CA_PROP_EVENT_ID, "complete", CA_PROP_EVENT_DESCRIPTION,
                           "Tarnovell", nullptr);
  }
}

void request_notification_permission() {
  // Desktop notification servers grant every application; initialising is all there is to do.
  if (!notify_is_initted()) notify_init("Tarnovell");
}

}  // namespace tarnovell::platform
