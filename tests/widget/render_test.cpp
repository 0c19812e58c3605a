// One PNG per kind, size and look, written to the build folder (png/) to be looked at, and
// checked where a pixel must be a palette colour: the background, the bar, the corners.
#include "draw/paint.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <filesystem>

#include <unicode/timezone.h>

#include "draw/fonts.h"
#include "layout.h"

namespace tarnovell::widget {
namespace {

constexpr double kRenderNow = 1797408000;
constexpr double kScale = 2;

struct Pixel {
  int r, g, b, a;
};

Pixel pixel_at(cairo_surface_t* s, double x, double y) {
  const int px = static_cast<int>(x * kScale), py = static_cast<int>(y * kScale);
  const unsigned char* row =
      cairo_image_surface_get_data(s) + py * cairo_image_surface_get_stride(s);
  const auto v = *reinterpret_cast<const std::uint32_t*>(row + 4 * px);
  return {static_cast<int>(v >> 16 & 0xff), static_cast<int>(v >> 8 & 0xff),
          static_cast<int>(v & 0xff), static_cast<int>(v >> 24)};
}

void expect_colour(const Pixel& p, const Rgba& want, const Rgba& under, const std::string& what) {
  // Premultiplied storage of the colour laid over the background.
  const double a = want.a;
  auto ch = [&](double c, double u) {
    return static_cast<int>(std::lround((c * a + u * (1 - a)) * 255));
  };
  EXPECT_NEAR(p.r, ch(want.r, under.r), 1) << what;
  EXPECT_NEAR(p.g, ch(want.g, under.g), 1) << what;
  EXPECT_NEAR(p.b, ch(want.b, under.b), 1) << what;
  EXPECT_EQ(p.a, 255) << what;
}

Snapshot sample(const std::string& lang, double age) {
  return {kRenderNow - age,
          lang,
          "btc",
          "dark",
          {{"1", lang == "de" ? "Urlaub" : "Holiday", 0.42, 42000000, 100000000},
           {"2", "Whole Coiner", 0.87, 87000000, 100000000},
           {"3", lang == "de" ? "Notgroschen" : "Rainy day", 1.0, 2500000, 2500000},
           {"4", lang == "de" ? "Auto" : "Car", 0, 0, 3000000}}};
}

TEST(WidgetRender, EveryKindSizeAndLook) {
  icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Berlin"));
  const FontSet fonts = register_font_files(TARNOVELL_WIDGET_FONT_DIR);
  const PangoText text(fonts);
  const auto dir = std::filesystem::path(TARNOVELL_TEST_BIN_DIR) / "png";
  std::filesystem::create_directories(dir);

  struct Variant {
    std::string name;
    std::optional<Snapshot> snapshot;
  };
  const std::vector<Variant> variants = {
      {"en", sample("en", 60)}, {"de-stale", sample("de", 2 * 3600)}, {"off", std::nullopt}};
  int written = 0;
  for (Kind k : {Kind::jars, Kind::goal}) {
    for (Size s : {Size::small, Size::medium, Size::large}) {
      if (!offers_size(k, s)) continue;
      for (const char* look_name : {"dark", "light", "mono-dark", "mono-light"}) {
        const Look look = *look_named(look_name);
        for (const Variant& v : variants) {
          // Every look for the main variant; the others in the two full-colour looks.
          if (v.name != "en" && look_name[0] == 'm') continue;
          const Layout layout =
              layout_entry(k, s, Entry{kRenderNow, v.snapshot, std::nullopt}, text);
          const auto file = dir / (std::string(kind_name(k)) + "-" + std::string(size_name(s)) +
                                   "-" + look_name + "-" + v.name + ".png");
          ASSERT_TRUE(render_png(layout, look, text, file, kScale)) << file;
          ++written;

          cairo_surface_t* png = cairo_image_surface_create_from_png(file.c_str());
          ASSERT_EQ(cairo_surface_status(png), CAIRO_STATUS_SUCCESS) << file;
          EXPECT_EQ(cairo_image_surface_get_width(png), layout.width * kScale);
          EXPECT_EQ(cairo_image_surface_get_height(png), layout.height * kScale);
          EXPECT_EQ(pixel_at(png, 0.5, 0.5).a, 0) << "outside the rounded corner: " << file;
          const Rgba bg = look.dark ? Rgba{0, 0, 0, 1} : Rgba{1, 1, 1, 1};
          expect_colour(pixel_at(png, 6, layout.height / 2), bg, bg, file.string() + " background");
          // Each bar is its track and then its fill: the fill's end, and the track past it.
          for (std::size_t i = 0; i + 1 < layout.boxes.size(); ++i) {
            const Box& track = layout.boxes[i];
            const Box& fill = layout.boxes[i + 1];
            if (track.type != Box::Type::rect || track.role != Role::line) continue;
            expect_colour(pixel_at(png, fill.x + fill.w - 1, fill.y + 1),
                          (*look.palette)[fill.role], bg, file.string() + " bar fill");
            if (fill.w < track.w - 2) {
              expect_colour(pixel_at(png, track.x + track.w - 1, track.y + 1),
                            (*look.palette)[track.role], bg, file.string() + " bar track");
            }
          }
          cairo_surface_destroy(png);
        }
      }
    }
  }
  EXPECT_EQ(written, 4 * 4 + 4 * 2 * 2);
}

}  // namespace
}  // namespace tarnovell::widget
