// The laid-out boxes of one widget entry: texts and bars at positions in points, with the
// palette role of each. Pure: sizes of texts come from a TextMeasure, drawing is elsewhere.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "kinds.h"
#include "palette.h"
#include "text_measure.h"
#include "timeline.h"

namespace tarnovell::widget {

struct Box {
  enum class Type { text, rect };
  Type type = Type::text;
  std::string text;  // texts only
  Font font;         // texts only, at the size drawn (after any shrinking)
  Role role = Role::bone;
  double x = 0, y = 0, w = 0, h = 0;  // y and h: the text's line box
  double baseline = 0;                // texts: the first baseline
  double scale = 1;                   // how far a one-line text was shrunk to fit
  bool truncated = false;             // cut with an ellipsis at w
  bool wraps = false;                 // wrapped at w
};

// Which view an entry shows.
enum class View { empty, jars, goal };
std::string_view view_name(View v);

struct Layout {
  Kind kind = Kind::jars;
  Size size = Size::medium;
  View view = View::empty;
  double width = 0, height = 0;  // the whole widget
  std::vector<Box> boxes;        // in drawing order
};

// The entry view of a widget: the empty state without a snapshot or without jars, else the jars
// list or the chosen jar's goal.
Layout layout_entry(Kind kind, Size size, const Entry& entry, const TextMeasure& measure);

// One line per box: "text x=16.0 y=16.0 w=70.3 h=17.0 "tarnovell" archivo-medium 14 bone" with
// "cut", "scale=0.80" or "wrap" appended where they hold; "rect ... line" for bars.
std::string dump(const Layout& layout);
// What a screen reader says for the entry: the texts in order, the wordmark as "Tarnovell", the
// large figure and its sign as one ("42 %"), the bars left out.
std::string accessible_text(const Layout& layout);
// The first text box holding exactly `text`, or nullptr.
const Box* find_text(const Layout& layout, std::string_view text);

}  // namespace tarnovell::widget
