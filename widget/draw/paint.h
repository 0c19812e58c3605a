// Draws a laid-out entry with cairo: the rounded background of the look, the texts and bars in
// their palette colours.
#pragma once

#include <filesystem>

#include <cairo.h>

#include "draw/pango_text.h"
#include "layout.h"
#include "palette.h"

namespace tarnovell::widget {

// Draws at the origin of `cr`, one unit per point.
void paint(cairo_t* cr, const Layout& layout, const Look& look, const PangoText& text);

// The entry as a PNG of layout.width x scale by layout.height x scale pixels, transparent
// outside the rounded corners. False when the file cannot be written.
bool render_png(const Layout& layout, const Look& look, const PangoText& text,
                const std::filesystem::path& out, double scale);

}  // namespace tarnovell::widget
