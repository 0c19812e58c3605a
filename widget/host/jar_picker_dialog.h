// The goal widget's configuration dialog: one choice, the jar, from the current snapshot.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include <gtk/gtk.h>

#include "language.h"

namespace tarnovell::widget {

// Shows the dialog beside `parent` with the jars of the snapshot file read now; `chosen` is the
// widget's current jar (the first jar is preselected when it is none or gone). `done` gets the
// picked jar's id when the user confirms; nothing happens on cancel.
void show_jar_picker(GtkWindow* parent, const std::optional<std::string>& chosen, Lang lang,
                     std::function<void(std::string)> done);

}  // namespace tarnovell::widget
