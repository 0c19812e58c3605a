// The reader of widget.json: what makes a snapshot, and every way a file is refused.
#include "snapshot.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <limits>

#include "app/widget_snapshot.h"
#include "support/temp_dir.h"

namespace tarnovell::widget {
namespace {

const char* kJar = R"({"id":"1","name":"Urlaub","progress":0.5})";

std::string doc(const std::string& jars, const std::string& extra = "") {
  return R"({"at":1797408000,"lang":"de","unit":"sats","theme":"dark")" + extra + R"(,"jars":[)" +
         jars + "]}";
}

TEST(SnapshotReader, DecodesEveryField) {
  auto s = decode_snapshot(
      R"({"jars":[{"goal":100000000,"balance":42000000,"progress":0.42,"name":"Whole Coiner","id":"7"}],)"
      R"("theme":"light","unit":"btc","lang":"en","at":1797408000.25})");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->at, 1797408000.25);
  EXPECT_EQ(s->lang, "en");
  EXPECT_EQ(s->unit, "btc");
  EXPECT_EQ(s->theme, "light");
  ASSERT_EQ(s->jars.size(), 1u);
  EXPECT_EQ(s->jars[0].id, "7");
  EXPECT_EQ(s->jars[0].name, "Whole Coiner");
  EXPECT_EQ(s->jars[0].progress, 0.42);
  EXPECT_EQ(s->jars[0].balance, 42000000u);
  EXPECT_EQ(s->jars[0].goal, 100000000u);
}

TEST(SnapshotReader, AcceptsWhatTheFieldsAllow) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"progress as an integer", doc(R"({"id":"1","name":"a","progress":1})")},
      {"progress above one", doc(R"({"id":"1","name":"a","progress":1.37})")},
      {"progress below zero", doc(R"({"id":"1","name":"a","progress":-0.3})")},
      {"lang null", R"({"at":1,"lang":null,"unit":"sats","theme":"dark","jars":[]})"},
      {"lang missing", R"({"at":1,"unit":"sats","theme":"dark","jars":[]})"},
      {"lang French", R"({"at":1,"lang":"fr","unit":"sats","theme":"dark","jars":[]})"},
      {"unit in upper case", R"({"at":1,"unit":"BTC","theme":"dark","jars":[]})"},
      {"unknown theme", R"({"at":1,"unit":"sats","theme":"sepia","jars":[]})"},
      {"balance without goal", doc(R"({"id":"1","name":"a","progress":0,"balance":1500})")},
      {"balance and goal null",
       doc(R"({"id":"1","name":"a","progress":0,"balance":null,"goal":null})")},
      {"largest goal", doc(R"({"id":"1","name":"a","progress":0,"goal":18446744073709551615})")},
      {"extra keys", doc(R"({"id":"1","name":"a","progress":0,"colour":"red"})", R"(,"v":2)")},
      {"no jars", doc("")},
      {"at with a fraction", R"({"at":1797408000.5,"unit":"sats","theme":"dark","jars":[]})"},
      {"goal a whole float", doc(R"({"id":"1","name":"a","progress":0,"goal":1500.0})")},
      {"balance in exponent form", doc(R"({"id":"1","name":"a","progress":0,"balance":1e3})")},
  };
  for (const auto& c : cases) EXPECT_TRUE(decode_snapshot(c.text)) << c.what;

  EXPECT_EQ(decode_snapshot(doc(R"({"id":"1","name":"a","progress":1})"))->jars[0].progress, 1.0);
  EXPECT_EQ(decode_snapshot(R"({"at":1,"unit":"BTC","theme":"dark","jars":[]})")->unit, "BTC");
  EXPECT_EQ(decode_snapshot(R"({"at":1,"lang":"fr","unit":"s","theme":"d","jars":[]})")->lang,
            "fr");
  EXPECT_FALSE(decode_snapshot(R"({"at":1,"lang":null,"unit":"s","theme":"d","jars":[]})")->lang);
  auto b = decode_snapshot(doc(R"({"id":"1","name":"a","progress":0,"balance":1500})"));
  EXPECT_EQ(b->jars[0].balance, 1500u);
  EXPECT_FALSE(b->jars[0].goal);
  auto f =
      decode_snapshot(doc(R"({"id":"1","name":"a","progress":0,"balance":1e3,"goal":1500.0})"));
  EXPECT_EQ(f->jars[0].balance, 1000u);
  EXPECT_EQ(f->jars[0].goal, 1500u);
}

TEST(SnapshotReader, RefusesEachWrongField) {
  struct Case {
    const char* what;
    std::string text;
  } cases[] = {
      {"empty file", ""},
      {"null", "null"},
      {"not JSON", "widget"},
      {"cut short", doc(kJar).substr(0, 40)},
      {"an array", "[" + doc(kJar) + "]"},
      {"at missing", R"({"unit":"sats","theme":"dark","jars":[]})"},
      {"at as a written date",
       R"({"at":"2026-12-16T08:00:00Z","unit":"sats","theme":"dark","jars":[]})"},
      {"unit missing", R"({"at":1,"theme":"dark","jars":[]})"},
      {"unit a number", R"({"at":1,"unit":1,"theme":"dark","jars":[]})"},
      {"theme missing", R"({"at":1,"unit":"sats","jars":[]})"},
      {"theme null", R"({"at":1,"unit":"sats","theme":null,"jars":[]})"},
      {"jars missing", R"({"at":1,"unit":"sats","theme":"dark"})"},
      {"jars an object", R"({"at":1,"unit":"sats","theme":"dark","jars":{}})"},
      {"lang a number", R"({"at":1,"lang":7,"unit":"sats","theme":"dark","jars":[]})"},
      {"a jar not an object", doc(std::string(kJar) + ",3")},
      {"jar id missing", doc(std::string(kJar) + R"(,{"name":"a","progress":0})")},
      {"jar id a number", doc(R"({"id":2,"name":"a","progress":0})")},
      {"jar name missing", doc(R"({"id":"2","progress":0})")},
      {"jar progress missing", doc(R"({"id":"2","name":"a"})")},
      {"jar progress text", doc(R"({"id":"2","name":"a","progress":"0.5"})")},
      {"balance negative", doc(R"({"id":"1","name":"a","progress":0,"balance":-1})")},
      {"goal fractional", doc(R"({"id":"1","name":"a","progress":0,"goal":2.5})")},
      {"goal above 64 bits",
       doc(R"({"id":"1","name":"a","progress":0,"goal":18446744073709551616})")},
      {"goal a fraction in exponent form",
       doc(R"({"id":"1","name":"a","progress":0,"goal":1.5e0})")},
      {"balance a negative float", doc(R"({"id":"1","name":"a","progress":0,"balance":-1.0})")},
      {"goal 2^64 as a float",
       doc(R"({"id":"1","name":"a","progress":0,"goal":1.8446744073709552e19})")},
      {"balance text", doc(R"({"id":"1","name":"a","progress":0,"balance":"5"})")},
      {"repeated key", R"({"at":1,"at":2,"unit":"sats","theme":"dark","jars":[]})"},
  };
  for (const auto& c : cases) EXPECT_FALSE(decode_snapshot(c.text)) << c.what;
}

TEST(SnapshotReader, ReadsTheFileAfreshAndTreatsAnyFailureAsOff) {
  testing::TempDir dir;
  const auto file = dir.path() / "widget.json";
  EXPECT_FALSE(load_snapshot_from(file)) << "missing";
  EXPECT_FALSE(load_snapshot_from(dir.path())) << "a directory";
  std::ofstream(file) << doc(kJar);
  ASSERT_TRUE(load_snapshot_from(file));
  EXPECT_EQ(load_snapshot_from(file)->jars.at(0).name, "Urlaub");
  std::ofstream(file) << doc("");
  EXPECT_TRUE(load_snapshot_from(file)->jars.empty()) << "no cache between reads";
  std::ofstream(file, std::ios::trunc).flush();
  EXPECT_FALSE(load_snapshot_from(file)) << "zero length";
}

TEST(SnapshotReader, FindsTheSharedFolder) {
  ::setenv("XDG_DATA_HOME", "/tmp/data-home", 1);
  EXPECT_EQ(snapshot_file(), "/tmp/data-home/K3PZ8Q1R6W.io.tarnovell.wallet/widget.json");
  ::setenv("XDG_DATA_HOME", "relative", 1);
  ::setenv("HOME", "/home/sat", 1);
  EXPECT_EQ(snapshot_file(), "/home/sat/.local/share/K3PZ8Q1R6W.io.tarnovell.wallet/widget.json");
  ::unsetenv("XDG_DATA_HOME");
  ::setenv("HOME", "", 1);
  EXPECT_FALSE(snapshot_file());
}

// What the application writes is what the widget reads.
TEST(SnapshotReader, ReadsWhatTheApplicationWrites) {
  WidgetSnapshot w;
  w.lang = "en";
  w.unit = "btc";
  w.theme = "system";
  w.jars = {{"1", "Holiday \"Alps\" \u00e4", 0.29, 290000, 1000000},
            {"2", "Car", std::numeric_limits<double>::infinity(), std::nullopt, std::nullopt},
            {"3", "Hidden", 1.5, std::nullopt, std::nullopt}};
  auto s = decode_snapshot(widget_json(w, 1797408000));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->at, 1797408000);
  EXPECT_EQ(s->lang, "en");
  EXPECT_EQ(s->unit, "btc");
  EXPECT_EQ(s->theme, "system");
  ASSERT_EQ(s->jars.size(), 3u);
  EXPECT_EQ(s->jars[0].name, "Holiday \"Alps\" \u00e4");
  EXPECT_EQ(s->jars[0].progress, 0.29);
  EXPECT_EQ(s->jars[0].balance, 290000u);
  EXPECT_EQ(s->jars[0].goal, 1000000u);
  EXPECT_EQ(s->jars[1].progress, 0) << "a goal of 0 is written as progress 0";
  EXPECT_FALSE(s->jars[2].balance);
  EXPECT_EQ(s->jars[2].progress, 1.5);
}

}  // namespace
}  // namespace tarnovell::widget
