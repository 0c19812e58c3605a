// Timelines, the goal widget's jar, the jar picker, the palettes and the placements file.
#include <gtest/gtest.h>

#include "jar_picker.h"
#include "palette.h"
#include "placements.h"
#include "timeline.h"

namespace tarnovell::widget {
namespace {

Snapshot with_jars(std::vector<std::string> ids, double at = 1000) {
  Snapshot s{at, "en", "sats", "dark", {}};
  for (auto& id : ids) s.jars.push_back({id, "jar " + id, 0.5, std::nullopt, std::nullopt});
  return s;
}

TEST(WidgetTimeline, SecondEntryWhenTheSnapshotTurnsAnHourOld) {
  const double now = 10000;
  auto fresh = make_timeline(with_jars({"1"}, now - 600), now, "1");
  ASSERT_EQ(fresh.entries.size(), 2u);
  EXPECT_EQ(fresh.entries[0].date, now);
  EXPECT_EQ(fresh.entries[1].date, now + 3000) << "50 minutes after the first";
  EXPECT_EQ(fresh.entries[1].jar, "1");
  EXPECT_EQ(fresh.reload_at, now + 1800);

  EXPECT_EQ(make_timeline(with_jars({"1"}, now - 3600), now, std::nullopt).entries.size(), 1u);
  EXPECT_EQ(make_timeline(with_jars({"1"}, now - 7200), now, std::nullopt).entries.size(), 1u);
  auto none = make_timeline(std::nullopt, now, std::nullopt);
  ASSERT_EQ(none.entries.size(), 1u);
  EXPECT_FALSE(none.entries[0].snapshot);
  EXPECT_EQ(none.reload_at, now + 1800);
}

TEST(WidgetTimeline, CurrentEntryIsTheLastBegun) {
  auto t = make_timeline(with_jars({"1"}, 9400), 10000, std::nullopt);
  EXPECT_EQ(current_entry(t, 9999).date, 10000) << "before the first: the first";
  EXPECT_EQ(current_entry(t, 12999).date, 10000);
  EXPECT_EQ(current_entry(t, 13000).date, 13000);
  EXPECT_EQ(current_entry(t, 99999).date, 13000);
}

TEST(WidgetTimeline, PreviewsShowTheSampleOnlyWithoutASnapshot) {
  auto preview = snapshot_entry(std::nullopt, 5, std::nullopt, true, Lang::de);
  ASSERT_TRUE(preview.snapshot);
  EXPECT_EQ(preview.snapshot->unit, "btc");
  EXPECT_FALSE(preview.snapshot->lang);
  ASSERT_EQ(preview.snapshot->jars.size(), 3u);
  EXPECT_EQ(preview.snapshot->jars[1].name, "Urlaub");
  EXPECT_EQ(preview.snapshot->jars[2].name, "Notgroschen");
  EXPECT_FALSE(preview.snapshot->jars[0].balance);
  EXPECT_FALSE(snapshot_entry(std::nullopt, 5, std::nullopt, false, Lang::de).snapshot);
  EXPECT_EQ(snapshot_entry(with_jars({"9"}), 5, "9", true, Lang::en).snapshot->jars[0].id, "9");
  auto placeholder = placeholder_entry(5, Lang::en);
  EXPECT_EQ(placeholder.snapshot->jars[0].name, "Whole Coiner");
  EXPECT_EQ(placeholder.snapshot->jars[1].name, "Holiday");
  EXPECT_EQ(placeholder.snapshot->jars[2].name, "Rainy day");
  EXPECT_EQ(placeholder.snapshot->jars[2].progress, 1.0);
}

TEST(WidgetTimeline, GoalWidgetFallsBackToTheFirstJar) {
  auto s = with_jars({"1", "3"});
  EXPECT_EQ(choose_jar(s, "3")->id, "3");
  EXPECT_EQ(choose_jar(s, "2")->id, "1") << "a jar no longer there";
  EXPECT_EQ(choose_jar(s, std::nullopt)->id, "1");
  EXPECT_EQ(choose_jar(with_jars({}), "1"), nullptr);
}

TEST(JarPicker, OffersTheSnapshotsJarsInItsOrder) {
  auto all = jar_entities(with_jars({"1", "2"}));
  EXPECT_EQ(all, (std::vector<JarEntity>{{"1", "jar 1"}, {"2", "jar 2"}}));
  EXPECT_EQ(default_entity(all), (JarEntity{"1", "jar 1"}));
  EXPECT_EQ(entities_for({"2", "1"}, all), all) << "snapshot order, not the order asked";
  EXPECT_EQ(entities_for({"2", "2"}, all), (std::vector<JarEntity>{{"2", "jar 2"}}));
  EXPECT_TRUE(entities_for({"7"}, all).empty());
  EXPECT_TRUE(entities_for({"JAR 1", "1 "}, all).empty()) << "exact comparison";
  EXPECT_TRUE(jar_entities(std::nullopt).empty());
  EXPECT_FALSE(default_entity(jar_entities(std::nullopt)));
}

TEST(WidgetPalette, ThemeAndRenderingPickThePalette) {
  struct Case {
    std::optional<std::string> theme;
    bool system_dark;
    Rendering rendering;
    const char* look;
    bool dark;
  } cases[] = {
      {"dark", false, Rendering::full_colour, "dark", true},
      {"light", true, Rendering::full_colour, "light", false},
      {"system", true, Rendering::full_colour, "dark", true},
      {"system", false, Rendering::full_colour, "light", false},
      {"sepia", false, Rendering::full_colour, "dark", true},
      {std::nullopt, false, Rendering::full_colour, "dark", true},
      {"Light", false, Rendering::full_colour, "dark", true},
      {"light", false, Rendering::monochrome, "mono-light", false},
      {"dark", false, Rendering::monochrome, "mono-dark", true},
      {"system", true, Rendering::monochrome, "mono-dark", true},
  };
  for (const auto& c : cases) {
    Look l = choose_look(c.theme, c.system_dark, c.rendering);
    EXPECT_EQ(l.name, c.look) << c.theme.value_or("none");
    EXPECT_EQ(l.dark, c.dark) << c.theme.value_or("none");
  }
  const Palette& dark = dark_palette();
  EXPECT_EQ(dark.bone, (Rgba{242 / 255.0, 242 / 255.0, 242 / 255.0, 1}));
  EXPECT_EQ(dark.line, (Rgba{38 / 255.0, 38 / 255.0, 38 / 255.0, 1}));
  EXPECT_EQ(dark.ink, dark.orange);
  EXPECT_EQ(light_palette().ink, (Rgba{184 / 255.0, 90 / 255.0, 0, 1}));
  EXPECT_EQ(light_palette().ash, (Rgba{102 / 255.0, 102 / 255.0, 102 / 255.0, 1}));
  EXPECT_EQ(mono_palette(true).line, (Rgba{1, 1, 1, 0.2})) << "the track: primary at 0.2";
  EXPECT_EQ(mono_palette(false).orange, (Rgba{0, 0, 0, 1}));
  EXPECT_EQ(&dark_palette(), &dark_palette()) << "made once";
}

TEST(WidgetPlacements, RoundTripAndDamagedEntries) {
  std::vector<Placement> ws = {{Kind::jars, Size::large, std::nullopt, 40, -12},
                               {Kind::goal, Size::small, "3", std::nullopt, std::nullopt}};
  EXPECT_EQ(parse_placements(placements_json(ws)), ws);
  EXPECT_TRUE(parse_placements("").empty());
  EXPECT_TRUE(parse_placements(R"({"widgets":3})").empty());
  auto kept = parse_placements(
      R"({"widgets":[{"kind":"goal","size":"large"},{"kind":"clock","size":"small"},)"
      R"({"kind":"jars"},7,{"kind":"goal","size":"medium","jar":5},)"
      R"({"kind":"jars","size":"medium","x":"1","y":2}]})");
  ASSERT_EQ(kept.size(), 2u) << "a size the kind lacks, an unknown kind, no size, not an object";
  EXPECT_EQ(kept[0].kind, Kind::goal);
  EXPECT_FALSE(kept[0].jar) << "a jar that is not text is dropped";
  EXPECT_FALSE(kept[1].x);
  EXPECT_FALSE(kept[1].y) << "a position is both coordinates or none";

  std::string many = R"({"widgets":[)";
  for (int i = 0; i < 40; ++i)
    many += std::string(i ? "," : "") + R"({"kind":"jars","size":"medium"})";
  EXPECT_EQ(parse_placements(many + "]}").size(), 32u) << "no flood of windows";
}

}  // namespace
}  // namespace tarnovell::widget
