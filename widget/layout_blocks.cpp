/*
 * Measures texts and turns them into boxes appended to the caller's vector. fit, wordmark and
 * percent only measure, so a view can add up widths and heights first; text, wrapped, bar and
 * place then append. Boxes are drawn in the order they are appended, so whatever lies beneath must
 * go in first.
 */
#include "layout_blocks.h"

#include <algorithm>

#include "amounts.h"

namespace tarnovell::widget {

Fitted Blocks::fit(std::string text, Font font, double max_width, double min_scale) const {
  Fitted f{std::move(text), font, {}, 1, false};
  // Measures f.text, because text has already been moved from.
  f.size = m_.line(f.text, font);
  if (f.size.width <= max_width) return f;
  // Text width grows with the size, nearly in proportion: a few steps find the size that fits.
  double scale = 1;
  for (int step = 0; step < 6 && scale > min_scale; ++step) {
    // scale stays relative to the original font, so each pass corrects the running product. The
    // 0.999 aims just under the limit, so rounding does not leave the text a hair too wide. A text
    // of 125 points for 100 gets 0.7992; with min_scale 0.9 it stops at 0.9 and is cut.
    scale = std::max(min_scale, scale * max_width / f.size.width * 0.999);
    Font smaller = font;
    smaller.size = font.size * scale;
    smaller.tracking = font.tracking * scale;
    f.font = smaller;
    f.scale = scale;
    f.size = m_.line(f.text, smaller);
    if (f.size.width <= max_width) return f;
  }
  f.truncated = true;
  // A negative max_width gives a box of width 0.
  f.size.width = std::max(0.0, max_width);
  return f;
}

void Blocks::text(const Fitted& t, Role role, double x, double baseline) {
  Box b;
  b.type = Box::Type::text;
  b.text = t.text;
  b.font = t.font;
  b.role = role;
  b.x = x;
  b.y = baseline - t.size.ascent;
  b.w = t.size.width;
  b.h = t.size.height();
  b.baseline = baseline;
  b.scale = t.scale;
  b.truncated = t.truncated;
  out_.push_back(std::move(b));
}

double Blocks::wrapped(const std::string& text, Font font, Role role, double x, double top,
                       double width) {
  TextSize s = m_.wrapped(text, font, width);
  Box b;
  b.type = Box::Type::text;
  b.text = text;
  b.font = font;
  b.role = role;
  b.x = x;
  b.y = top;
  b.w = width;
  b.h = s.height();
  b.baseline = top + s.ascent;
  b.wraps = true;
  out_.push_back(std::move(b));
  return s.height();
}

// For a width of 200, progress 0.42 fills 84, 1.3 fills 200 and 0 fills 3.
void Blocks::bar(double progress, double x, double top, double width) {
  constexpr double kHeight = 2;
  // An empty jar still shows a short stub.
  const double f = progress <= 0.015 ? 0.015 : std::min(progress, 1.0);
  Box track;
  track.type = Box::Type::rect;
  track.role = Role::line;
  track.x = x;
  track.y = top;
  track.w = width;
  track.h = kHeight;
  Box fill = track;
  fill.role = Role::orange;
  fill.w = width * f;
  out_.push_back(track);
  out_.push_back(fill);
}

Blocks::Wordmark Blocks::wordmark() const {
  const Font font{Face::archivo_medium, kWordmarkSize, -0.3, false};
  // The limit of 1e9 is far wider than either text, so fit returns its first measurement at scale
  // 1.
  return {fit("tarnovell", font, 1e9), fit(".", font, 1e9)};
}

void Blocks::place(const Wordmark& w, double x, double baseline) {
  text(w.word, Role::bone, x, baseline);
  text(w.dot, Role::orange, x + w.word.size.width, baseline);
}

// The parts grow with size: at 50 the sign is 17, the digits' tracking -2.75 and the gap 4.
Blocks::Percent Blocks::percent(const Jar& jar, double size, double min_scale) const {
  const Font digits{Face::archivo_regular, size, size * -0.055, true};
  const Font sign{Face::archivo_regular, size * 0.34, 0, true};
  Percent p{fit(std::to_string(shown_percent(jar.progress)), digits, 1e9, min_scale),
            fit("%", sign, 1e9, min_scale), jar.progress >= 1 ? Role::ink : Role::bone,
            size * 0.08};
  return p;
}

void Blocks::place(const Percent& p, double x, double baseline) {
  text(p.digits, p.role, x, baseline);
  text(p.sign, Role::ash, x + p.digits.size.width + p.gap, baseline);
}

}  // namespace tarnovell::widget
