#include "app/startup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "shell_fixture.h"

namespace tarnovell {
namespace {

using testing::TempDir;

TEST(Startup, PreparesTheDirectoryAndReadsSettingsAndThrottle) {
  TempDir t;
  auto legacy = t.path() / "io.drusk.wallet";
  std::filesystem::create_directory(legacy);
  std::ofstream(legacy / "settings.json") << R"({"unit": "btc", "tray": true})";
  std::ofstream(legacy / "throttle.json") << R"({"failed": 7})";
  mode_t old = ::umask(022);
  auto s = prepare_startup(t.path());
  mode_t now = ::umask(old);
  ASSERT_TRUE(s);
  EXPECT_EQ(now, 077u);
  EXPECT_EQ(s->data_dir, t.path() / "io.tarnovell.wallet");
  EXPECT_EQ(s->widget_file, t.path() / "K3PZ8Q1R6W.io.tarnovell.wallet" / "widget.json");
  EXPECT_EQ(s->settings.unit, "btc");
  EXPECT_TRUE(s->settings.tray);
  EXPECT_EQ(s->failed_unlocks, 7u);
}

TEST(Startup, FailsWithoutADataHome) {
  mode_t old = ::umask(022);
  EXPECT_FALSE(prepare_startup(std::nullopt));
  ::umask(old);
}

}  // namespace
}  // namespace tarnovell
