// The pieces every widget view is laid out from: fitted one-line texts, wrapped texts, the bar,
// the large percentage figure and the wordmark. Internal to the layout.
#pragma once

#include <string>
#include <vector>

#include "layout.h"

namespace tarnovell::widget {

// A one-line text measured for a width: shrunk down to `min_scale` first, then cut.
struct Fitted {
  std::string text;
  Font font;  // at the fitted size
  TextSize size;
  double scale = 1;
  bool truncated = false;
};

class Blocks {
 public:
  Blocks(const TextMeasure& measure, std::vector<Box>& out) : m_(measure), out_(out) {}

  // Blocks over the same measure that write to `out`: for measuring before placing.
  Blocks scratch(std::vector<Box>& out) const { return Blocks(m_, out); }

  Fitted fit(std::string text, Font font, double max_width, double min_scale = 1) const;
  // Places a fitted text with its baseline at y = baseline.
  void text(const Fitted& t, Role role, double x, double baseline);
  TextSize wrapped_size(const std::string& text, const Font& font, double width) const {
    return m_.wrapped(text, font, width);
  }
  // A wrapped text whose line box starts at `top`; returns its height.
  double wrapped(const std::string& text, Font font, Role role, double x, double top, double width);
  // The 2-point bar: the track in `line`, the fill in `orange` (at least 1.5 % of the width).
  void bar(double progress, double x, double top, double width);

  // "tarnovell" in bone and "." in orange.
  struct Wordmark {
    Fitted word, dot;
    double width() const { return word.size.width + dot.size.width; }
    double ascent() const { return std::max(word.size.ascent, dot.size.ascent); }
    double descent() const { return std::max(word.size.descent, dot.size.descent); }
  };
  Wordmark wordmark() const;
  void place(const Wordmark& w, double x, double baseline);

  // The shown percentage at `size` (ink once reached, else bone) and "%" in ash, on one
  // baseline, `size` x 0.08 apart.
  struct Percent {
    Fitted digits, sign;
    Role role;
    double gap;
    double width() const { return digits.size.width + gap + sign.size.width; }
    double ascent() const { return std::max(digits.size.ascent, sign.size.ascent); }
    double descent() const { return std::max(digits.size.descent, sign.size.descent); }
  };
  Percent percent(const Jar& jar, double size, double min_scale) const;
  void place(const Percent& p, double x, double baseline);

 private:
  const TextMeasure& m_;
  std::vector<Box>& out_;
};

inline constexpr double kWordmarkSize = 14;

// The views; each fills the content rectangle (x, y, w, h) of the widget.
void layout_empty(Blocks& b, const Snapshot* snapshot, double x, double y, double w, double h);
void layout_jars(Blocks& b, const Snapshot& s, bool large, double now, double x, double y, double w,
                 double h);
void layout_goal(Blocks& b, const Jar& jar, const Snapshot& s, bool wide, double now, double x,
                 double y, double w, double h);

}  // namespace tarnovell::widget
