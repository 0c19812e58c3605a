#include "commands/settings/preference_commands.h"

#include <gtest/gtest.h>

#include "app/dispatcher.h"
#include "net/net_context.h"
#include "session/command_call.h"
#include "session/frontend_state.h"
#include "session/settings_change.h"
#include "session/task_runtime.h"
#include "shell_fixture.h"

namespace tarnovell {
namespace {

using testing::ReplyBox;
using testing::ShellFixture;

CommandReply call(ShellFixture& f, const std::string& name, Json args) {
  ReplyBox box;
  EXPECT_TRUE(dispatch_command(f.app, {name, std::move(args), box.channel()})) << name;
  return box.wait();
}

struct Shown {
  std::optional<std::string> language;
  std::string unit;
  bool show_blocks;
  bool auto_update;
  friend bool operator==(const Shown&, const Shown&) = default;
};
Shown shown(const Settings& s) {
  return {s.language, s.unit, s.show_blocks, s.auto_update};
}

TEST(SetPreferences, ChecksLanguageAndUnitBeforeChangingAnything) {
  struct Case {
    Json args;
    Json reply;  // the failure text, or null for success
    Shown after;
  };
  const Shown start{"de", "sats", true, true};
  const std::vector<Case> cases = {
      {{{"unit", "btc"}}, nullptr, {"de", "btc", true, true}},
      {{{"language", "en"}, {"showBlocks", false}, {"autoUpdate", false}},
       nullptr,
       {"en", "sats", false, false}},
      {{{"showBlocks", nullptr}, {"unit", nullptr}}, nullptr, start},
      {{{"language", "fr"}, {"unit", "btc"}}, "Sprache wird nicht unterstützt", start},
      {{{"language", "en"}, {"showBlocks", false}, {"unit", "BTC"}},
       "Einheit wird nicht unterstützt",
       start},
      {{{"unit", 1}}, "Befehl set_preferences: Angabe „unit“ ist ungültig (not a text)", start},
  };
  for (const auto& c : cases) {
    ShellFixture f;
    f.state.inner.lock()->settings.language = "de";
    auto r = call(f, "set_preferences", c.args);
    EXPECT_EQ(r.ok, c.reply.is_null()) << c.args;
    EXPECT_EQ(r.value, c.reply) << c.args;
    EXPECT_EQ(shown(f.state.inner.lock()->settings), c.after) << c.args;
    if (r.ok) {
      EXPECT_EQ(shown(load_settings(f.state.data_dir)), c.after) << c.args;
    }
  }
}

TEST(SetPreferences, RewritesTheWidgetSnapshot) {
  ShellFixture f;
  f.app.write_widget = [&f](AppState&) { ++f.log.widget_reloads; };
  ASSERT_TRUE(call(f, "set_preferences", {{"unit", "btc"}}).ok);
  EXPECT_EQ(f.log.widget_reloads, 1);
  EXPECT_FALSE(call(f, "set_preferences", {{"unit", "BTC"}}).ok);
  EXPECT_EQ(f.log.widget_reloads, 1);
}

TEST(SettingsChange, UndoRestoresOnlyFieldsStillHoldingTheFailedValue) {
  Settings before;
  Settings after = before;
  after.unit = "btc";
  after.sound = true;
  after.fiat = "";
  Settings now = after;
  now.sound = false;  // switched back by a later call meanwhile
  now.tray = true;    // another call's change
  now.fiat = "CHF";   // overwritten by a later call
  undo_settings_change(now, before, after);
  Settings want = before;
  want.tray = true;
  want.fiat = "CHF";
  EXPECT_EQ(now, want);
}

TEST(SetFiat, EmptySwitchesOffUncheckedOthersMustBeListed) {
  ShellFixture f;
  EXPECT_EQ(call(f, "set_fiat", {{"currency", "usd"}}).value, "Währung wird nicht unterstützt");
  EXPECT_EQ(f.state.inner.lock()->settings.fiat, "EUR");
  ASSERT_TRUE(call(f, "set_fiat", {{"currency", "CHF"}}).ok);
  EXPECT_EQ(load_settings(f.state.data_dir).fiat, "CHF");
  ASSERT_TRUE(call(f, "set_fiat", {{"currency", ""}}).ok);
  EXPECT_EQ(load_settings(f.state.data_dir).fiat, "");
}

TEST(FixedAnswers, ScreenCapturedRampLinkAndTorStatusWhileLocked) {
  ShellFixture f;
  EXPECT_EQ(call(f, "screen_captured", Json::object()).value, false);
  for (bool sell : {true, false}) {
    auto r = call(f, "ramp_link", {{"sell", sell}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value, "Kaufen ist noch nicht freigeschaltet");
  }
  EXPECT_EQ(call(f, "tor_status", Json::object()).value, Json({{"state", "off"}}));
  auto r = call(f, "set_tor", {{"enabled", true}});
  EXPECT_EQ(r.value, "Wallet ist gesperrt");
  EXPECT_FALSE(f.state.inner.lock()->settings.tor);
}

}  // namespace
}  // namespace tarnovell
