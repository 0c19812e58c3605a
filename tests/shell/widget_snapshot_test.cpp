#include "app/widget_snapshot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>

#include "net/net_context.h"
#include "session/frontend_state.h"
#include "session/task_runtime.h"
#include "shell_fixture.h"

namespace tarnovell {
namespace {

using namespace std::chrono_literals;
using testing::ShellFixture;

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct WidgetFixture : ShellFixture {
  WidgetFixture() {
    unlock({{"main", "Hauptkonto", {}, 7},
            {"j1", "Urlaub", wallet::kind::Jar{1, 100'000}, 50'000},
            {"j2", "Auto", wallet::kind::Jar{2, 100'000}, 150'000},
            {"j3", "Nicht geladen", wallet::kind::Jar{3, 10}, std::nullopt}});
    state.inner.lock()->settings.widget = true;
  }
  void write() { write_widget_snapshot(state); }
  const std::filesystem::path& file() { return *state.services.widget_file; }
};

TEST(WidgetSnapshot, WritesJarsInListOrder) {
  WidgetFixture f;
  f.manual.set_unix(1'750'000'000);
  f.write();
  EXPECT_EQ(
      read_file(f.file()),
      R"({"at":1750000000,"lang":"de","unit":"sats","theme":"dark","jars":[)"
      R"({"id":"1","name":"Urlaub","progress":0.5},{"id":"2","name":"Auto","progress":1.5}]})");
  EXPECT_EQ(f.log.widget_reloads, 1);

  // Amounts only while they are shown and not hidden.
  f.state.inner.lock()->settings.widget_amounts = true;
  f.write();
  EXPECT_NE(read_file(f.file()).find(R"("progress":0.5,"balance":50000,"goal":100000})"),
            std::string::npos);
  f.state.widget.lock()->hidden = true;
  f.write();
  EXPECT_EQ(read_file(f.file()).find("balance"), std::string::npos);
  EXPECT_EQ(f.log.widget_reloads, 3);
}

TEST(WidgetSnapshot, UnchangedContentIsRewrittenOnlyAfter600Seconds) {
  WidgetFixture f;
  f.write();
  std::string first = read_file(f.file());
  f.manual.advance(599s);
  f.write();
  EXPECT_EQ(read_file(f.file()), first);
  f.manual.advance(2s);
  f.write();
  EXPECT_NE(read_file(f.file()), first) << "a new `at`";
  EXPECT_EQ(f.log.widget_reloads, 1) << "a rewrite without change asks for no reload";

  // A rename is a change: written and reloaded at once.
  f.state.inner.lock()->wallet->accounts[0].name = "Reise";
  f.write();
  EXPECT_NE(read_file(f.file()).find("Reise"), std::string::npos);
  EXPECT_EQ(f.log.widget_reloads, 2);
}

TEST(WidgetSnapshot, NothingIsWrittenWhileLockedOrSwitchedOff) {
  WidgetFixture f;
  f.state.inner.lock()->settings.widget = false;
  f.write();
  EXPECT_FALSE(std::filesystem::exists(f.file()));
  f.state.inner.lock()->settings.widget = true;
  f.state.inner.lock()->wallet.reset();
  f.state.widget.lock()->theme = "light";
  f.write();
  EXPECT_FALSE(std::filesystem::exists(f.file()));
  EXPECT_EQ(f.log.widget_reloads, 0);
}

TEST(WidgetSnapshot, RemovalDeletesReloadsAndForgets) {
  WidgetFixture f;
  f.write();
  ASSERT_TRUE(std::filesystem::exists(f.file()));
  {
    auto w = f.state.widget.lock();
    remove_widget_snapshot(f.state, *w);
    EXPECT_FALSE(w->last);
  }
  EXPECT_FALSE(std::filesystem::exists(f.file()));
  EXPECT_EQ(f.log.widget_reloads, 2);
  f.write();
  EXPECT_TRUE(std::filesystem::exists(f.file())) << "the next write after removal is a change";
}

TEST(WidgetSnapshot, ProgressThatIsNotFiniteIsWrittenAsZero) {
  WidgetSnapshot s{"sats",
                   "en",
                   "dark",
                   {{"4", "Leer", std::numeric_limits<double>::infinity(), {}, {}},
                    {"5", "Nan", std::numeric_limits<double>::quiet_NaN(), {}, {}}}};
  auto doc = parse_json_strict(widget_json(s, 5));
  ASSERT_TRUE(doc);
  EXPECT_EQ((*doc)["jars"][0]["progress"], 0);
  EXPECT_EQ((*doc)["jars"][1]["progress"], 0);
  EXPECT_TRUE((*doc)["jars"][0]["progress"].is_number());
}

TEST(WidgetSnapshot, NoJarsStillWritesAnEmptyList) {
  ShellFixture f;
  f.unlock();
  f.state.inner.lock()->settings.widget = true;
  write_widget_snapshot(f.state);
  EXPECT_NE(read_file(*f.state.services.widget_file).find(R"("jars":[])"), std::string::npos);
}

}  // namespace
}  // namespace tarnovell
