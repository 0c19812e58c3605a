// How the layout learns the size of a text, without knowing how it is drawn.
#pragma once

#include <string_view>

namespace tarnovell::widget {

// The three faces the views use (JetBrains Mono Medium is registered but unused).
enum class Face { archivo_regular, archivo_medium, mono_regular };
std::string_view face_name(Face f);

struct Font {
  Face face = Face::mono_regular;
  double size = 10;      // points
  double tracking = 0;   // extra space between letters, points
  bool tabular = false;  // digits of one width
};

struct TextSize {
  double width = 0;
  double ascent = 0;   // top of the line to the first baseline
  double descent = 0;  // first baseline to the bottom of the last line
  double height() const { return ascent + descent; }
};

class TextMeasure {
 public:
  virtual ~TextMeasure() = default;
  // One line at its natural width.
  virtual TextSize line(std::string_view text, const Font& font) const = 0;
  // Wrapped at word boundaries to `width`; the result's width is `width`.
  virtual TextSize wrapped(std::string_view text, const Font& font, double width) const = 0;
};

}  // namespace tarnovell::widget
