#include "base/ordered_file.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/temp_dir.h"

namespace tarnovell {
namespace {

std::string content(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(OrderedFile, AnOlderContentNeverReplacesANewerOne) {
  testing::TempDir t;
  const auto path = t.path() / "settings.json";
  OrderedFile file;
  const auto first = file.ticket();
  const auto second = file.ticket();
  const auto third = file.ticket();
  ASSERT_LT(first, second);

  // The newer write lands first; the older one after it is skipped and still succeeds.
  ASSERT_TRUE(file.write(path, second, "second"));
  ASSERT_TRUE(file.write(path, first, "first"));
  EXPECT_EQ(content(path), "second");
  // A removal is ordered the same way.
  file.remove(path, third);
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_TRUE(file.write(path, second, "second again"));
  EXPECT_FALSE(std::filesystem::exists(path));
  ASSERT_TRUE(file.write(path, file.ticket(), "fourth"));
  EXPECT_EQ(content(path), "fourth");
}

TEST(OrderedFile, AFailedWriteLeavesRoomForAnOlderOne) {
  testing::TempDir t;
  OrderedFile file;
  const auto older = file.ticket();
  const auto newer = file.ticket();
  EXPECT_FALSE(file.write(t.path() / "missing" / "f", newer, "x"));
  ASSERT_TRUE(file.write(t.path() / "f", older, "older"));
  EXPECT_EQ(content(t.path() / "f"), "older");
}

}  // namespace
}  // namespace tarnovell
