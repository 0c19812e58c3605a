// The jars list: the wordmark and an old snapshot's "As of" label, then one row per jar
// (name, percentage, bar and, in the large size, the amounts) and a count of the rest.
#include <algorithm>
#include <optional>
#include <vector>

#include "amounts.h"
#include "layout_blocks.h"
#include "stale_label.h"
#include "words.h"

namespace tarnovell::widget {
namespace {

constexpr double kLabelSize = 9.5;
constexpr double kHStackSpacing = 8;  // the system's default between the views of a row

// One row; returns its height.
double row(Blocks& b, const Jar& jar, bool large, Lang lang, const std::string& unit, double x,
           double top, double w) {
  constexpr double kRowSpacing = 6;
  const Words words{lang};
  const std::string pct_text =
      jar.progress >= 1 ? words.goal_reached() : std::to_string(shown_percent(jar.progress)) + " %";
  Fitted pct = b.fit(pct_text, {Face::mono_regular, 11, 0, true}, w);
  // Name, a flexible space and the percentage, 8 apart on each side of the space.
  const double name_room = std::max(0.0, w - pct.size.width - 2 * kHStackSpacing);
  Fitted name = b.fit(jar.name, {Face::archivo_medium, 13, 0, false}, name_room);
  const double ascent = std::max(name.size.ascent, pct.size.ascent);
  const double descent = std::max(name.size.descent, pct.size.descent);
  b.text(name, Role::bone, x, top + ascent);
  b.text(pct, Role::ink, x + w - pct.size.width, top + ascent);
  double y = top + ascent + descent + kRowSpacing;
  b.bar(jar.progress, x, y, w);
  y += 2;
  if (large && jar.balance && jar.goal) {
    constexpr double kGap = 5;
    const Font font{Face::mono_regular, kLabelSize, 0, false};
    const std::string balance = format_amount(*jar.balance, lang, unit);
    const std::string goal = words.of_goal(format_amount(*jar.goal, lang, unit));
    // The line shrinks as a whole, to three quarters at most; then the goal text is cut.
    const double natural =
        b.fit(balance, font, 1e9).size.width + kGap + b.fit(goal, font, 1e9).size.width;
    Font line_font = font;
    double scale = 1;
    if (natural > w) {
      scale = std::max(0.75, w / natural);
      line_font.size = font.size * scale;
    }
    Fitted bal = b.fit(balance, line_font, w);
    Fitted of = b.fit(goal, line_font, std::max(0.0, w - bal.size.width - kGap));
    bal.scale = of.scale = scale;
    y += kRowSpacing;
    const double asc = std::max(bal.size.ascent, of.size.ascent);
    b.text(bal, Role::bone, x, y + asc);
    b.text(of, Role::ash, x + bal.size.width + kGap, y + asc);
    y += asc + std::max(bal.size.descent, of.size.descent);
  }
  return y - top;
}

}  // namespace

void layout_jars(Blocks& b, const Snapshot& s, bool large, double now, double x, double y, double w,
                 double h) {
  const Lang lang = resolve_lang(s);
  const std::size_t limit = large ? 6 : 3;

  // Header: the wordmark, a flexible space of at least 8, the stale label at the right.
  auto mark = b.wordmark();
  std::optional<Fitted> label;
  if (auto text = stale_label(s.at, now, lang)) {
    const double room = std::max(0.0, w - mark.width() - 8 - 2 * kHStackSpacing);
    label = b.fit(*text, {Face::mono_regular, kLabelSize, 0, false}, room);
  }
  const double ascent = std::max(mark.ascent(), label ? label->size.ascent : 0.0);
  const double descent = std::max(mark.descent(), label ? label->size.descent : 0.0);
  b.place(mark, x, y + ascent);
  if (label) b.text(*label, Role::ash, x + w - label->size.width, y + ascent);

  double top = y + ascent + descent + (large ? 18 : 12);
  const std::size_t shown = std::min(limit, s.jars.size());
  const bool counted = s.jars.size() > limit;
  std::optional<Fitted> more;
  if (counted) {
    more = b.fit(Words{lang}.more(s.jars.size() - limit),
                 {Face::mono_regular, kLabelSize, 0, false}, w);
  }
  // Six rows with their amounts lines need more than the large widget's height at the usual
  // spacing: the gaps shrink, so the count line stays inside.
  double spacing = large ? 15 : 11;
  {
    std::vector<Box> scratch;
    Blocks measure = b.scratch(scratch);
    double rows = 0;
    for (std::size_t i = 0; i < shown; ++i)
      rows += row(measure, s.jars[i], large, lang, s.unit, x, 0, w);
    const double tail = more ? more->size.ascent + more->size.descent : 0;
    const std::size_t gaps = shown - 1 + (counted ? 1 : 0);
    const double room = y + h - top - rows - tail;
    if (gaps > 0 && room < spacing * static_cast<double>(gaps)) {
      spacing = std::max(0.0, room / static_cast<double>(gaps));
    }
  }
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) top += spacing;
    top += row(b, s.jars[i], large, lang, s.unit, x, top, w);
  }
  if (more) {
    top += spacing;
    b.text(*more, Role::ash, x, top + more->size.ascent);
  }
}

}  // namespace tarnovell::widget
