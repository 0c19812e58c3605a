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

// Temporary files of killed writes go; files that only look alike stay.
TEST(Startup, RemovesStaleTemporaryFilesOfOurOwnPattern) {
  TempDir t;
  const auto dir = t.path() / "io.tarnovell.wallet";
  std::filesystem::create_directories(dir);
  const char* stale[] = {"vault.json.0123456789abcdef.tmp", "settings.json.ffffffffffffffff.tmp"};
  const char* kept[] = {"vault.json",
                        "notes.tmp",
                        "vault.json.0123456789ABCDEF.tmp",
                        "vault.json.0123456789abcde.tmp",
                        ".0123456789abcdef.tmp",
                        "x.0123456789abcdef.tmp.bak"};
  for (auto n : stale) std::ofstream(dir / n) << "half";
  for (auto n : kept) std::ofstream(dir / n) << "keep";
  std::filesystem::create_directory(dir / "labels.jsonl.00000000000000aa.tmp");
  std::filesystem::create_symlink(dir / "vault.json", dir / "acct.json.00000000000000bb.tmp");

  ASSERT_TRUE(prepare_startup(t.path()));
  for (auto n : stale) EXPECT_FALSE(std::filesystem::exists(dir / n)) << n;
  for (auto n : kept) EXPECT_TRUE(std::filesystem::exists(dir / n)) << n;
  EXPECT_TRUE(std::filesystem::is_directory(dir / "labels.jsonl.00000000000000aa.tmp"));
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "acct.json.00000000000000bb.tmp"));
}

TEST(Startup, FailsWithoutADataHome) {
  mode_t old = ::umask(022);
  EXPECT_FALSE(prepare_startup(std::nullopt));
  ::umask(old);
}

}  // namespace
}  // namespace tarnovell
