// The fixed texts of the widgets in both languages.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "language.h"

namespace tarnovell::widget {

struct Words {
  Lang lang;

  std::string goal_reached() const;                    // "Goal reached" / "Ziel erreicht"
  std::string of_goal(const std::string& goal) const;  // "of " / "von " + goal
  std::string to_go(const std::string& rest) const;    // rest + " to go" / "noch " + rest
  std::string more(std::size_t k) const;               // "and k more" / "und k weitere"
  // The empty state: no snapshot (the widget is off) or a snapshot without jars.
  std::string empty_title(bool has_snapshot) const;
  std::string empty_hint(bool has_snapshot) const;

  // The host's own texts: the context menu and the jar picker dialog.
  std::string choose_jar() const;
  std::string size_name(std::string_view size) const;
  std::string add_jars() const;
  std::string add_goal() const;
  std::string remove() const;
  std::string cancel() const;
  std::string ok() const;
  std::string no_jars() const;
};

}  // namespace tarnovell::widget
