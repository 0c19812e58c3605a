// Texts through Pango with the registered faces: measured for the layout, drawn by the painter,
// with the same font options so both agree to the fraction of a point.
#pragma once

#include <string_view>

#include <pango/pangocairo.h>

#include "draw/fonts.h"
#include "text_measure.h"

namespace tarnovell::widget {

class PangoText : public TextMeasure {
 public:
  explicit PangoText(const FontSet& fonts);
  ~PangoText() override;
  PangoText(const PangoText&) = delete;
  PangoText& operator=(const PangoText&) = delete;

  TextSize line(std::string_view text, const Font& font) const override;
  TextSize wrapped(std::string_view text, const Font& font, double width) const override;

  // A layout of `text`; a width above 0 cuts (ellipsis) or wraps it there. The caller unrefs.
  PangoLayout* make(std::string_view text, const Font& font, double width, bool wrap) const;
  // Brings the shared context to the target and transformation of `cr` before drawing.
  void update(cairo_t* cr) const;

 private:
  TextSize size_of(PangoLayout* layout) const;
  const FontSet& fonts_;
  PangoFontMap* map_;
  PangoContext* context_;
};

}  // namespace tarnovell::widget
