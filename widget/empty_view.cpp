// The empty state: the wordmark at the top, a title and a hint at the bottom edge.
#include <algorithm>

#include "layout_blocks.h"
#include "words.h"

namespace tarnovell::widget {

void layout_empty(Blocks& b, const Snapshot* snapshot, double x, double y, double w, double h) {
  constexpr double kSpacing = 6;
  const Words words{snapshot ? resolve_lang(*snapshot) : system_lang()};
  const bool has = snapshot != nullptr;
  const Font title_font{Face::archivo_medium, 13, 0, false};
  const Font hint_font{Face::mono_regular, 9.5, 0, false};
  const std::string title = words.empty_title(has);
  const std::string hint = words.empty_hint(has);

  auto mark = b.wordmark();
  b.place(mark, x, y + mark.ascent());
  const double mark_bottom = y + mark.ascent() + mark.descent();

  // Stacked up from the bottom edge; when they do not fit below the wordmark (and the flexible
  // space between, with its spacing on both sides) they follow it and run over the bottom.
  const double title_h = b.wrapped_size(title, title_font, w).height();
  const double hint_h = b.wrapped_size(hint, hint_font, w).height();
  const double top = std::max(y + h - hint_h - kSpacing - title_h, mark_bottom + 2 * kSpacing);
  b.wrapped(title, title_font, Role::bone, x, top, w);
  b.wrapped(hint, hint_font, Role::ash, x, top + title_h + kSpacing, w);
}

}  // namespace tarnovell::widget
