// One jar's goal: its name (with the "As of" label beside it when wide), the large percentage,
// the bar and, where shown, what it holds, what it aims at and what is still missing.
#include <algorithm>

#include "amounts.h"
#include "layout_blocks.h"
#include "stale_label.h"
#include "words.h"

namespace tarnovell::widget {
namespace {

constexpr double kMinScale = 0.75;  // every text of the view may shrink this far to fit

struct Line {
  std::string text;
  Role role;
};

// The texts beside (wide) or under (small) the figure, in order.
std::vector<Line> amounts_texts(const Jar& jar, bool wide, Lang lang, const std::string& unit) {
  const Words words{lang};
  std::vector<Line> out;
  if (jar.progress >= 1) out.push_back({words.goal_reached(), Role::ink});
  if (!jar.balance || !jar.goal) return out;
  out.push_back({format_amount(*jar.balance, lang, unit), Role::bone});
  if (jar.progress < 1) {
    out.push_back({words.of_goal(format_amount(*jar.goal, lang, unit)), Role::ash});
    if (wide) {
      const std::uint64_t rest = *jar.goal - std::min(*jar.balance, *jar.goal);
      out.push_back({words.to_go(format_amount(rest, lang, unit)), Role::ash});
    }
  }
  return out;
}

}  // namespace

void layout_goal(Blocks& b, const Jar& jar, const Snapshot& s, bool wide, double now, double x,
                 double y, double w, double h) {
  const Lang lang = resolve_lang(s);
  const Font base{Face::mono_regular, wide ? 10.0 : 9.5, 0, false};
  const auto stale = stale_label(s.at, now, lang);
  constexpr double kSpacing = 8;

  // Header: the name; when wide, a flexible space and the stale label beside it.
  std::optional<Fitted> label;
  if (wide && stale) {
    label = b.fit(*stale, {Face::mono_regular, 9.5, 0, false}, w, kMinScale);
  }
  const double name_room = label ? std::max(0.0, w - label->size.width - 2 * kSpacing) : w;
  Fitted name =
      b.fit(jar.name, {Face::archivo_medium, wide ? 15.0 : 14.0, 0, false}, name_room, kMinScale);
  const double head_ascent = std::max(name.size.ascent, label ? label->size.ascent : 0.0);
  const double head_descent = std::max(name.size.descent, label ? label->size.descent : 0.0);
  b.text(name, Role::bone, x, y + head_ascent);
  if (label) b.text(*label, Role::ash, x + w - label->size.width, y + head_ascent);
  const double head_bottom = y + head_ascent + head_descent;

  const auto texts = amounts_texts(jar, wide, lang, s.unit);
  constexpr double kLineSpacing = 2;
  constexpr double kBarPadding = 10;
  constexpr double kBarHeight = 2;

  if (wide) {
    // Figure, flexible space, and the amounts column at the right, on the last baseline.
    auto pct = b.percent(jar, 54, kMinScale);
    const double column_room = std::max(0.0, w - pct.width() - 2 * 12);
    std::vector<Fitted> column;
    double column_h = 0;
    for (const Line& l : texts) {
      column.push_back(b.fit(l.text, base, column_room, kMinScale));
      column_h += (column.size() > 1 ? kLineSpacing : 0) + column.back().size.height();
    }
    const double last_descent = column.empty() ? 0 : column.back().size.descent;
    const double above = std::max(pct.ascent(), column_h - last_descent);
    const double below = std::max(pct.descent(), last_descent);
    const double body_h = above + below + kBarPadding + kBarHeight;
    const double top = std::max(y + h - body_h, head_bottom + 4);
    const double baseline = top + above;
    b.place(pct, x, baseline);
    double line_top = baseline + last_descent - column_h;
    for (std::size_t i = 0; i < column.size(); ++i) {
      const Fitted& f = column[i];
      b.text(f, texts[i].role, x + w - f.size.width, line_top + f.size.ascent);
      line_top += f.size.height() + kLineSpacing;
    }
    b.bar(jar.progress, x, top + above + below + kBarPadding, w);
    return;
  }

  // Small: figure, bar, then the amounts and the stale label stacked under it.
  auto pct = b.percent(jar, 46, kMinScale);
  std::vector<Line> under = texts;
  if (stale) under.push_back({*stale, Role::ash});
  std::vector<Fitted> lines;
  double under_h = 0;
  for (const Line& l : under) {
    lines.push_back(b.fit(l.text, base, w, kMinScale));
    under_h += (lines.size() > 1 ? kLineSpacing : 0) + lines.back().size.height();
  }
  constexpr double kUnderPadding = 9;
  const double pct_h = pct.ascent() + pct.descent();
  const double body_h =
      pct_h + kBarPadding + kBarHeight + (lines.empty() ? 0 : kUnderPadding + under_h);
  const double top = std::max(y + h - body_h, head_bottom + 4);
  b.place(pct, x, top + pct.ascent());
  double line_top = top + pct_h + kBarPadding;
  b.bar(jar.progress, x, line_top, w);
  line_top += kBarHeight + kUnderPadding;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    b.text(lines[i], under[i].role, x, line_top + lines[i].size.ascent);
    line_top += lines[i].size.height() + kLineSpacing;
  }
}

}  // namespace tarnovell::widget
