#include "draw/paint.h"

#include <cmath>

namespace tarnovell::widget {
namespace {

void rounded_rect(cairo_t* cr, double w, double h, double r) {
  cairo_new_sub_path(cr);
  cairo_arc(cr, w - r, r, r, -M_PI / 2, 0);
  cairo_arc(cr, w - r, h - r, r, 0, M_PI / 2);
  cairo_arc(cr, r, h - r, r, M_PI / 2, M_PI);
  cairo_arc(cr, r, r, r, M_PI, 3 * M_PI / 2);
  cairo_close_path(cr);
}

void set_colour(cairo_t* cr, const Rgba& c) {
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
}

}  // namespace

void paint(cairo_t* cr, const Layout& layout, const Look& look, const PangoText& text) {
  cairo_save(cr);
  rounded_rect(cr, layout.width, layout.height, kCornerRadius);
  cairo_clip(cr);
  const double bg = look.dark ? 0 : 1;
  cairo_set_source_rgb(cr, bg, bg, bg);
  cairo_paint(cr);

  text.update(cr);
  const Palette& p = *look.palette;
  for (const Box& b : layout.boxes) {
    set_colour(cr, p[b.role]);
    if (b.type == Box::Type::rect) {
      cairo_rectangle(cr, b.x, b.y, b.w, b.h);
      cairo_fill(cr);
      continue;
    }
    const double width = b.wraps || b.truncated ? b.w : 0;
    PangoLayout* pl = text.make(b.text, b.font, width, b.wraps);
    PangoRectangle logical;
    pango_layout_get_extents(pl, nullptr, &logical);
    cairo_move_to(cr, b.x, b.y - logical.y / double(PANGO_SCALE));
    pango_cairo_show_layout(cr, pl);
    g_object_unref(pl);
  }
  cairo_restore(cr);
}

bool render_png(const Layout& layout, const Look& look, const PangoText& text,
                const std::filesystem::path& out, double scale) {
  const int w = static_cast<int>(std::ceil(layout.width * scale));
  const int h = static_cast<int>(std::ceil(layout.height * scale));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(surface);
  cairo_scale(cr, scale, scale);
  paint(cr, layout, look, text);
  cairo_destroy(cr);
  const bool ok = cairo_surface_write_to_png(surface, out.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return ok;
}

}  // namespace tarnovell::widget
