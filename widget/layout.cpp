/*
 * Turns one timeline entry into a list of positioned boxes and reads such a list back as text.
 * layout_entry chooses the view and lets the block functions fill the boxes; dump, accessible_text
 * and find_text only read the result, in box order.
 */
#include "layout.h"

#include <cstdio>

#include "layout_blocks.h"

namespace tarnovell::widget {

std::string_view face_name(Face f) {
  switch (f) {
    case Face::archivo_regular:
      return "archivo-regular";
    case Face::archivo_medium:
      return "archivo-medium";
    case Face::mono_regular:
      return "mono-regular";
  }
  return "?";
}

std::string_view view_name(View v) {
  switch (v) {
    case View::empty:
      return "empty";
    case View::jars:
      return "jars";
    case View::goal:
      return "goal";
  }
  return "?";
}

Layout layout_entry(Kind kind, Size size, const Entry& entry, const TextMeasure& measure) {
  const Extent extent = widget_extent(size);
  // The view stays empty unless a branch below finds something to show.
  Layout out{kind, size, View::empty, extent.width, extent.height, {}};
  // b fills out.boxes directly, so the boxes need no copying at the end.
  Blocks b(measure, out.boxes);
  const double x = kContentMargin, y = kContentMargin;
  // The margin comes off both sides: a small widget leaves 170 - 2 * 16 = 138 each way.
  const double w = extent.width - 2 * kContentMargin, h = extent.height - 2 * kContentMargin;

  const Snapshot* s = entry.snapshot ? &*entry.snapshot : nullptr;
  if (kind == Kind::jars) {
    if (s && !s->jars.empty()) {
      out.view = View::jars;
      layout_jars(b, *s, size == Size::large, entry.date, x, y, w, h);
    } else {
      layout_empty(b, s, x, y, w, h);
    }
    return out;
  }
  // A missing snapshot and a jar that was not found both end in the empty view; s tells
  // layout_empty which of the two it is.
  const Jar* jar = s ? choose_jar(*s, entry.jar) : nullptr;
  if (jar) {
    out.view = View::goal;
    layout_goal(b, *jar, *s, size != Size::small, entry.date, x, y, w, h);
  } else {
    layout_empty(b, s, x, y, w, h);
  }
  return out;
}

std::string dump(const Layout& layout) {
  std::string out;
  char buf[160];
  for (const Box& b : layout.boxes) {
    std::snprintf(buf, sizeof buf, "%s x=%.1f y=%.1f w=%.1f h=%.1f",
                  b.type == Box::Type::text ? "text" : "rect", b.x, b.y, b.w, b.h);
    out += buf;
    if (b.type == Box::Type::text) {
      // buf is used again here, which works because its first content is already in out.
      std::snprintf(buf, sizeof buf, " %s %.3g", std::string(face_name(b.font.face)).c_str(),
                    b.font.size);
      out += " \"" + b.text + "\"" + buf;
    }
    out += ' ';
    out += role_name(b.role);
    if (b.scale < 1) {
      std::snprintf(buf, sizeof buf, " scale=%.2f", b.scale);
      out += buf;
    }
    if (b.truncated) out += " cut";
    if (b.wraps) out += " wrap";
    out += '\n';
  }
  return out;
}

// Joins the drawn texts with commas for a screen reader, first merging neighbours that were drawn
// apart but read as one.
std::string accessible_text(const Layout& layout) {
  std::vector<const Box*> texts;
  for (const Box& b : layout.boxes) {
    if (b.type == Box::Type::text) texts.push_back(&b);
  }
  std::string out;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    std::string part = texts[i]->text;
    const bool next_is = i + 1 < texts.size();
    // The wordmark's two texts become one capitalised word, and "42" followed by "%" becomes "42
    // %". The extra ++i skips the text just merged, so it is not read twice.
    if (part == "tarnovell" && next_is && texts[i + 1]->text == ".") {
      part = "Tarnovell";
      ++i;
    } else if (next_is && texts[i + 1]->text == "%") {
      part += " %";
      ++i;
    }
    if (!out.empty()) out += ", ";
    out += part;
  }
  return out;
}

// Matches a box's whole text and returns the first hit. The pointer goes into layout.boxes, so it
// lasts only as long as that vector is unchanged.
const Box* find_text(const Layout& layout, std::string_view text) {
  for (const Box& b : layout.boxes) {
    if (b.type == Box::Type::text && b.text == text) return &b;
  }
  return nullptr;
}

}  // namespace tarnovell::widget
