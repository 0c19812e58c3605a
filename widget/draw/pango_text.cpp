#include "draw/pango_text.h"

#include <string>

namespace tarnovell::widget {

PangoText::PangoText(const FontSet& fonts)
    : fonts_(fonts),
      map_(pango_cairo_font_map_new()),
      context_(pango_font_map_create_context(map_)) {
  // No hinting of metrics: positions scale with the drawing, so the PNG at twice the size and
  // the window at one agree with the layout.
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
  pango_cairo_context_set_font_options(context_, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context_, FALSE);
}

PangoText::~PangoText() {
  g_object_unref(context_);
  g_object_unref(map_);
}

PangoLayout* PangoText::make(std::string_view text, const Font& font, double width,
                             bool wrap) const {
  PangoLayout* layout = pango_layout_new(context_);
  pango_layout_set_text(layout, text.data(), static_cast<int>(text.size()));
  const FaceName& face = fonts_[font.face];
  PangoFontDescription* desc = pango_font_description_new();
  pango_font_description_set_family(desc, face.family.c_str());
  pango_font_description_set_weight(desc, static_cast<PangoWeight>(face.weight));
  pango_font_description_set_absolute_size(desc, font.size * PANGO_SCALE);
  pango_layout_set_font_description(layout, desc);
  pango_font_description_free(desc);

  PangoAttrList* attrs = pango_attr_list_new();
  if (font.tracking != 0) {
    pango_attr_list_insert(
        attrs, pango_attr_letter_spacing_new(static_cast<int>(font.tracking * PANGO_SCALE)));
  }
  if (font.tabular) pango_attr_list_insert(attrs, pango_attr_font_features_new("tnum 1"));
  pango_layout_set_attributes(layout, attrs);
  pango_attr_list_unref(attrs);

  if (width > 0) {
    pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
    if (wrap) {
      pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    } else {
      pango_layout_set_ellipsize(layout, PANGO_ELLIPSIZE_END);
    }
  }
  return layout;
}

TextSize PangoText::size_of(PangoLayout* layout) const {
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  const double baseline = pango_layout_get_baseline(layout) / double(PANGO_SCALE);
  const double top = logical.y / double(PANGO_SCALE);
  const double height = logical.height / double(PANGO_SCALE);
  return {logical.width / double(PANGO_SCALE), baseline - top, top + height - baseline};
}

TextSize PangoText::line(std::string_view text, const Font& font) const {
  PangoLayout* layout = make(text, font, 0, false);
  TextSize s = size_of(layout);
  g_object_unref(layout);
  return s;
}

TextSize PangoText::wrapped(std::string_view text, const Font& font, double width) const {
  PangoLayout* layout = make(text, font, width, true);
  TextSize s = size_of(layout);
  s.width = width;
  g_object_unref(layout);
  return s;
}

void PangoText::update(cairo_t* cr) const {
  pango_cairo_update_context(cr, context_);
}

}  // namespace tarnovell::widget
