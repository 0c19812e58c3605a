#include "host/jar_picker_dialog.h"

#include "jar_picker.h"
#include "words.h"

namespace tarnovell::widget {
namespace {

struct Picker {
  GtkWidget* combo;
  std::function<void(std::string)> done;
};

void on_response(GtkDialog* dialog, int response, gpointer data) {
  auto* picker = static_cast<Picker*>(data);
  if (response == GTK_RESPONSE_OK && picker->combo) {
    const char* id = gtk_combo_box_get_active_id(GTK_COMBO_BOX(picker->combo));
    if (id) picker->done(id);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

}  // namespace

void show_jar_picker(GtkWindow* parent, const std::optional<std::string>& chosen, Lang lang,
                     std::function<void(std::string)> done) {
  const Words words{lang};
  const auto entities = jar_entities(load_snapshot());
  // The intent's own titles, which have no translation.
  GtkWidget* dialog = gtk_dialog_new_with_buttons(
      "Savings goal", parent, GTK_DIALOG_DESTROY_WITH_PARENT, words.cancel().c_str(),
      GTK_RESPONSE_CANCEL, words.ok().c_str(), GTK_RESPONSE_OK, nullptr);
  gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);

  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(box), 12);
  gtk_box_pack_start(GTK_BOX(box), gtk_label_new("Jar"), FALSE, FALSE, 0);
  GtkWidget* combo = gtk_combo_box_text_new();
  for (const JarEntity& e : entities) {
    gtk_combo_box_text_append(GTK_COMBO_BOX_TEXT(combo), e.id.c_str(), e.name.c_str());
  }
  if (!chosen || !gtk_combo_box_set_active_id(GTK_COMBO_BOX(combo), chosen->c_str())) {
    if (auto first = default_entity(entities)) {
      gtk_combo_box_set_active_id(GTK_COMBO_BOX(combo), first->id.c_str());
    }
  }
  if (entities.empty()) {
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new(words.no_jars().c_str()), TRUE, TRUE, 0);
    gtk_dialog_set_response_sensitive(GTK_DIALOG(dialog), GTK_RESPONSE_OK, FALSE);
    g_object_ref_sink(combo);
    g_object_unref(combo);
    combo = nullptr;
  } else {
    gtk_box_pack_start(GTK_BOX(box), combo, TRUE, TRUE, 0);
  }
  gtk_container_add(GTK_CONTAINER(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), box);

  auto* picker = new Picker{combo, std::move(done)};
  g_signal_connect_data(
      dialog, "response", G_CALLBACK(on_response), picker,
      [](gpointer p, GClosure*) { delete static_cast<Picker*>(p); }, GConnectFlags(0));
  gtk_widget_show_all(dialog);
}

}  // namespace tarnovell::widget
