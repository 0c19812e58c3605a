// Language choice, amounts, percentages, the "As of" label and the shared texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>

#include <unicode/timezone.h>

#include "amounts.h"
#include "language.h"
#include "stale_label.h"
#include "words.h"

namespace tarnovell::widget {
namespace {

TEST(WidgetLanguage, FirstPreferredLanguageDecides) {
  struct Case {
    std::vector<std::string> preferred;
    Lang want;
  } cases[] = {
      {{}, Lang::en},        {{"de_DE.UTF-8"}, Lang::de}, {{"de_AT"}, Lang::de},
      {{"DE_ch"}, Lang::de}, {{"de"}, Lang::de},          {{"en_GB", "de_DE"}, Lang::en},
      {{"fr_FR"}, Lang::en}, {{"d"}, Lang::en},
  };
  for (const auto& c : cases)
    EXPECT_EQ(system_lang(c.preferred), c.want) << ::testing::PrintToString(c.preferred);
}

TEST(WidgetLanguage, PreferredLanguagesComeFromTheEnvironment) {
  ::setenv("LANGUAGE", "de_CH:fr::C", 1);
  ::setenv("LC_ALL", "", 1);
  ::setenv("LC_MESSAGES", "en_US.UTF-8", 1);
  ::setenv("LANG", "fr_FR.UTF-8", 1);
  EXPECT_EQ(preferred_languages(), (std::vector<std::string>{"de_CH", "fr", "en_US.UTF-8"}));
  ::unsetenv("LANGUAGE");
  ::setenv("LC_MESSAGES", "C.UTF-8", 1);
  EXPECT_TRUE(preferred_languages().empty()) << "C names no language and ends the search";
  ::unsetenv("LC_MESSAGES");
  EXPECT_EQ(preferred_languages(), (std::vector<std::string>{"fr_FR.UTF-8"}));
}

TEST(WidgetLanguage, SnapshotLanguageWinsWhenExactlyDeOrEn) {
  ::unsetenv("LANGUAGE");
  ::unsetenv("LC_ALL");
  ::unsetenv("LC_MESSAGES");
  ::setenv("LANG", "de_DE.UTF-8", 1);
  Snapshot s;
  s.lang = "en";
  EXPECT_EQ(resolve_lang(s), Lang::en) << "even on a German system";
  s.lang = "EN";
  EXPECT_EQ(resolve_lang(s), Lang::de) << "upper case falls back to the system";
  s.lang = std::nullopt;
  EXPECT_EQ(resolve_lang(s), Lang::de);
  ::setenv("LANG", "en_US.UTF-8", 1);
  s.lang = "de";
  EXPECT_EQ(resolve_lang(s), Lang::de);
  s.lang = "fr";
  EXPECT_EQ(resolve_lang(s), Lang::en);
}

TEST(WidgetAmounts, GroupsDigitsPerLanguage) {
  struct Case {
    std::uint64_t n;
    const char* en;
    const char* de;
  } cases[] = {
      {0, "0", "0"},
      {999, "999", "999"},
      {1000, "1,000", "1.000"},
      {1234567, "1,234,567", "1.234.567"},
      {100000000, "100,000,000", "100.000.000"},
      {std::numeric_limits<std::uint64_t>::max(), "18,446,744,073,709,551,615",
       "18.446.744.073.709.551.615"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(group_digits(c.n, Lang::en), c.en);
    EXPECT_EQ(group_digits(c.n, Lang::de), c.de);
  }
}

TEST(WidgetAmounts, FormatsSatsAndBitcoin) {
  const std::string t = "\u2009";
  struct Case {
    std::uint64_t sats;
    const char* unit;
    std::string en;
    std::string de;
  } cases[] = {
      {1234567, "sats", "1,234,567 sats", "1.234.567 sats"},
      {100000000, "sats", "100,000,000 sats", "100.000.000 sats"},
      {100000000, "btc", "1.00" + t + "000" + t + "000 BTC", "1.00" + t + "000" + t + "000 BTC"},
      {123456789, "btc", "1.23" + t + "456" + t + "789 BTC", "1.23" + t + "456" + t + "789 BTC"},
      {0, "btc", "0.00" + t + "000" + t + "000 BTC", "0.00" + t + "000" + t + "000 BTC"},
      {5, "btc", "0.00" + t + "000" + t + "005 BTC", "0.00" + t + "000" + t + "005 BTC"},
      {2100000000000000, "btc", "21,000,000.00" + t + "000" + t + "000 BTC",
       "21.000.000.00" + t + "000" + t + "000 BTC"},
      {1500, "BTC", "1,500 sats", "1.500 sats"},
      {1500, "", "1,500 sats", "1.500 sats"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_amount(c.sats, Lang::en, c.unit), c.en) << c.sats << " " << c.unit;
    EXPECT_EQ(format_amount(c.sats, Lang::de, c.unit), c.de) << c.sats << " " << c.unit;
  }
}

TEST(WidgetAmounts, ShownPercentRoundsDownWithoutLosingAPointToBinaryFractions) {
  struct Case {
    double progress;
    int want;
  } cases[] = {
      {-0.3, 0},
      {0, 0},
      {0.001, 0},
      {0.0099, 0},
      {0.01, 1},
      {0.29, 29},
      {0.4299, 42},
      {0.57, 57},
      {0.999, 99},
      {0.995, 99},
      {0.9999999, 99},
      {1, 100},
      {1.5, 100},
      {-std::numeric_limits<double>::infinity(), 0},
      {std::numeric_limits<double>::quiet_NaN(), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(shown_percent(c.progress), c.want) << c.progress;
  // Every whole percentage written as the application writes it (k / 100) shows as itself.
  for (int k = 0; k <= 100; ++k) EXPECT_EQ(shown_percent(k / 100.0), k) << k;
  // And a balance one sat short of a round share never rounds up.
  EXPECT_EQ(shown_percent(28999999.0 / 100000000.0), 28);
}

class StaleLabel : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone("Europe/Berlin"));
  }
  static constexpr double k0900 = 1797408000;  // 2026-12-16 09:00 in Berlin
  static constexpr double k2330 = 1797373800;  // 2026-12-15 23:30 in Berlin
};

TEST_F(StaleLabel, ShownFromAnHourOn) {
  EXPECT_FALSE(stale_label(k0900, k0900 + 3599, Lang::en));
  EXPECT_FALSE(stale_label(k0900 + 600, k0900, Lang::en)) << "a snapshot from the future";
  EXPECT_EQ(stale_label(k0900, k0900 + 3600, Lang::en), "As of 9:00\u202fAM");
  EXPECT_EQ(stale_label(k0900, k0900 + 3600, Lang::de), "Stand 09:00");
  EXPECT_EQ(stale_label(k0900 + 5 * 3600 + 7 * 60, k0900 + 10 * 3600, Lang::en),
            "As of 2:07\u202fPM");
  EXPECT_EQ(stale_label(k0900 + 5 * 3600 + 7 * 60, k0900 + 10 * 3600, Lang::de), "Stand 14:07");
}

TEST_F(StaleLabel, AnotherDayShowsDayAndMonth) {
  // 70 minutes old, but from yesterday.
  EXPECT_EQ(stale_label(k2330, k2330 + 70 * 60, Lang::en), "As of Dec 15");
  EXPECT_EQ(stale_label(k2330, k2330 + 70 * 60, Lang::de), "Stand 15. Dez.");
  EXPECT_EQ(stale_label(k2330 - 40 * 86400, k2330, Lang::de), "Stand 5. Nov.");
}

TEST(WidgetWords, SharedTextsInBothLanguages) {
  const Words en{Lang::en}, de{Lang::de};
  EXPECT_EQ(en.goal_reached(), "Goal reached");
  EXPECT_EQ(de.goal_reached(), "Ziel erreicht");
  EXPECT_EQ(en.of_goal("5 sats"), "of 5 sats");
  EXPECT_EQ(de.of_goal("5 sats"), "von 5 sats");
  EXPECT_EQ(en.to_go("5 sats"), "5 sats to go");
  EXPECT_EQ(de.to_go("5 sats"), "noch 5 sats");
  EXPECT_EQ(en.more(1), "and 1 more");
  EXPECT_EQ(de.more(12), "und 12 weitere");
  EXPECT_EQ(en.empty_title(false), "Your jars at a glance.");
  EXPECT_EQ(de.empty_title(false), "Deine Töpfe auf einen Blick.");
  EXPECT_EQ(en.empty_hint(false), "Turn it on in Tarnovell under Settings \u2192 Desktop.");
  EXPECT_EQ(de.empty_hint(false), "Einschalten in Tarnovell unter Einstellungen \u2192 Desktop.");
  EXPECT_EQ(en.empty_title(true), "No jar yet.");
  EXPECT_EQ(de.empty_title(true), "Noch kein Topf.");
  EXPECT_EQ(en.empty_hint(true), "Create one in Tarnovell under \u201cJars\u201d.");
  EXPECT_EQ(de.empty_hint(true), "Leg in Tarnovell unter \u201eTöpfe\u201c einen an.");
}

}  // namespace
}  // namespace tarnovell::widget
