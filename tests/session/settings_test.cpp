#include "session/settings.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include "support/temp_dir.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using tarnovell::Settings;

namespace {

struct DataDir : tarnovell::testing::TempDir {
  void write(const std::string& text) const { std::ofstream(path() / "settings.json") << text; }
};

Settings with(auto change) {
  Settings s;
  change(s);
  return s;
}

}  // namespace

TEST(Settings, MissingFileGivesDefaults) {
  DataDir dir;
  EXPECT_EQ(tarnovell::load_settings(dir.path()), tarnovell::default_settings());
  EXPECT_FALSE(tarnovell::load_settings(dir.path()).tor);
}

TEST(Settings, DefaultFileText) {
  DataDir dir;
  ASSERT_TRUE(tarnovell::save_settings(dir.path(), Settings{}));
  std::ifstream in(dir.path() / "settings.json");
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(
      text.str(),
      "{\n  \"server\": null,\n  \"tor\": false,\n  \"fiat\": \"EUR\",\n  \"language\": null,\n"
      "  \"show_blocks\": true,\n  \"unit\": \"sats\",\n  \"main_name\": null,\n"
      "  \"auto_update\": true,\n  \"tray\": false,\n  \"notify\": false,\n"
      "  \"sound\": false,\n  \"widget\": false,\n  \"widget_amounts\": false\n}");
  EXPECT_EQ(tarnovell::load_settings(dir.path()), Settings{});
}

TEST(Settings, RoundTripOfEveryField) {
  DataDir dir;
  Settings s;
  s.server = "SSL://NAS.local:50002";
  s.tor = true;
  s.fiat = "";
  s.language = "en";
  s.show_blocks = false;
  s.unit = "btc";
  s.main_name = "Alltag \"Konto\" ü";
  s.auto_update = false;
  s.tray = s.notify = s.sound = s.widget = s.widget_amounts = true;
  ASSERT_TRUE(tarnovell::save_settings(dir.path(), s));
  EXPECT_EQ(tarnovell::load_settings(dir.path()), s);
}

struct Case {
  const char* name;
  const char* file;
  Settings expected;
};

TEST(Settings, DamagedAndPartialFiles) {
  const Settings tor_on = with([](Settings& s) { s.tor = true; });
  const Case cases[] = {
      {"empty object", "{}", Settings{}},
      {"array", "[1,2]", tor_on},
      {"truncated object", "{\"tor\": false, \"fiat\": \"US", tor_on},
      {"not json", "settings", tor_on},
      {"repeated key", "{\"tor\": false, \"tor\": false}", tor_on},
      {"byte-order mark", "\xEF\xBB\xBF{\"tor\": false}", tor_on},
      {"tor as text", "{\"tor\": \"yes\"}", tor_on},
      {"tor null", "{\"tor\": null}", tor_on},
      {"plain http server", "{\"server\": \"http://example.com/api\", \"tor\": false}", tor_on},
      {"server as number", "{\"server\": 5, \"tor\": false}", Settings{}},
      {"server normalised", "{\"server\": \" https://example.com/api/ \"}",
       with([](Settings& s) { s.server = "https://example.com/api"; })},
      {"fiat empty", "{\"fiat\": \"\"}", with([](Settings& s) { s.fiat = ""; })},
      {"fiat lower case", "{\"fiat\": \"usd\"}", Settings{}},
      {"fiat CHF", "{\"fiat\": \"CHF\"}", with([](Settings& s) { s.fiat = "CHF"; })},
      {"fiat number", "{\"fiat\": 1}", Settings{}},
      {"unit capitals", "{\"unit\": \"BTC\"}", Settings{}},
      {"language fr", "{\"language\": \"fr\"}", Settings{}},
      {"main_name blanks", "{\"main_name\": \"   \"}", Settings{}},
      {"main_name 41", "{\"main_name\": \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\"}",
       Settings{}},
      {"main_name cleaned", "{\"main_name\": \" Spar\\u200bkonto \"}",
       with([](Settings& s) { s.main_name = "Sparkonto"; })},
      {"switch of wrong type", "{\"show_blocks\": 0, \"tray\": \"true\", \"widget\": true}",
       with([](Settings& s) { s.widget = true; })},
      {"unknown keys ignored", "{\"zzz\": [1], \"sound\": true}",
       with([](Settings& s) { s.sound = true; })},
  };
  for (const auto& c : cases) {
    DataDir dir;
    dir.write(c.file);
    EXPECT_EQ(tarnovell::load_settings(dir.path()), c.expected) << c.name;
  }
}

TEST(Settings, UnreadableFileSwitchesTorOn) {
  DataDir dir;
  fs::create_directory(dir.path() / "settings.json");  // exists but cannot be read as a file
  EXPECT_TRUE(tarnovell::load_settings(dir.path()).tor);
}

TEST(Settings, SaveFailureKeepsTheOldFile) {
  DataDir dir;
  dir.write("{\"fiat\": \"USD\"}");
  auto r = tarnovell::save_settings(dir.path() / "missing", Settings{});
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().is_io());
  EXPECT_EQ(tarnovell::load_settings(dir.path()).fiat, "USD");
}
