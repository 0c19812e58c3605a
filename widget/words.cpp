/*
 * Supplies the widget's phrases in English or German, chosen by lang on each call; whatever is not
 * Lang::en gets German. Phrases with a value are built whole, because word order differs between
 * the languages. Callers pass amounts already formatted.
 */
#include "words.h"

namespace tarnovell::widget {

std::string Words::goal_reached() const {
  return lang == Lang::en ? "Goal reached" : "Ziel erreicht";
}

std::string Words::of_goal(const std::string& goal) const {
  // The parentheses matter: + binds tighter than ?:, so without them the English text would lose
  // the goal.
  return (lang == Lang::en ? "of " : "von ") + goal;
}

// The amount leads in English and trails in German: "5 to go", "noch 5".
std::string Words::to_go(const std::string& rest) const {
  return lang == Lang::en ? rest + " to go" : "noch " + rest;
}

std::string Words::more(std::size_t k) const {
  return lang == Lang::en ? "and " + std::to_string(k) + " more"
                          : "und " + std::to_string(k) + " weitere";
}

// has_snapshot tells an empty jar list from a widget that has no data at all. Pass the same value
// to empty_hint, or title and advice will not match.
std::string Words::empty_title(bool has_snapshot) const {
  if (has_snapshot) return lang == Lang::en ? "No jar yet." : "Noch kein Topf.";
  return lang == Lang::en ? "Your jars at a glance." : "Deine Töpfe auf einen Blick.";
}

std::string Words::empty_hint(bool has_snapshot) const {
  if (has_snapshot) {
    return lang == Lang::en ? "Create one in Tarnovell under \u201cJars\u201d."
                            : "Leg in Tarnovell unter \u201eTöpfe\u201c einen an.";
  }
  return lang == Lang::en ? "Turn it on in Tarnovell under Settings \u2192 Desktop."
                          : "Einschalten in Tarnovell unter Einstellungen \u2192 Desktop.";
}

std::string Words::choose_jar() const {
  return lang == Lang::en ? "Choose jar…" : "Topf wählen…";
}

// Takes the lower-case English size name; any text other than "small" and "medium" comes out as
// large.
std::string Words::size_name(std::string_view size) const {
  if (size == "small") return lang == Lang::en ? "Small" : "Klein";
  if (size == "medium") return lang == Lang::en ? "Medium" : "Mittel";
  return lang == Lang::en ? "Large" : "Groß";
}

std::string Words::add_jars() const {
  return lang == Lang::en ? "Add jars widget" : "Töpfe-Widget hinzufügen";
}
std::string Words::add_goal() const {
  return lang == Lang::en ? "Add savings goal widget" : "Sparziel-Widget hinzufügen";
}
std::string Words::remove() const {
  return lang == Lang::en ? "Remove widget" : "Widget entfernen";
}
std::string Words::cancel() const {
  return lang == Lang::en ? "Cancel" : "Abbrechen";
}
std::string Words::ok() const {
  return "OK";
}
// The same wording as empty_title(true), held separately, so a change to one needs the other.
std::string Words::no_jars() const {
  return lang == Lang::en ? "No jar yet." : "Noch kein Topf.";
}

}  // namespace tarnovell::widget
