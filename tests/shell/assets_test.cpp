#include "platform/assets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace tarnovell::platform {
namespace {

namespace fs = std::filesystem;

TEST(EmbeddedAssets, EveryFileOfThePageUnpacksToItsBytes) {
  fs::path dir = TARNOVELL_PAGE_DIR;
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    std::string path = "/" + fs::relative(entry.path(), dir).generic_string();
    std::ifstream in(entry.path(), std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto asset = load_asset(path);
    ASSERT_TRUE(asset) << path;
    EXPECT_EQ(asset->bytes, bytes) << path;
    const auto* rec = &*std::find_if(embedded_assets().begin(), embedded_assets().end(),
                                     [&](const EmbeddedAsset& a) { return a.path == path; });
    EXPECT_LE(rec->brotli_size, bytes.size() + 8) << "stored compressed: " << path;
  }
  EXPECT_EQ(files, embedded_assets().size());
  EXPECT_EQ(load_asset("/index.html")->content_type, "text/html; charset=utf-8");
}

TEST(EmbeddedAssets, PathsMatchExactly) {
  for (const char* p :
       {"index.html", "/INDEX.HTML", "/index.html/", "/./index.html", "/missing.js", ""}) {
    EXPECT_FALSE(load_asset(p)) << p;
  }
}

TEST(EmbeddedAssets, ContentTypesByExtension) {
  EXPECT_EQ(content_type_for("/a/b-1.js"), "text/javascript; charset=utf-8");
  EXPECT_EQ(content_type_for("/x.css"), "text/css; charset=utf-8");
  EXPECT_EQ(content_type_for("/f.woff2"), "font/woff2");
  EXPECT_EQ(content_type_for("/noext"), "application/octet-stream");
}

}  // namespace
}  // namespace tarnovell::platform
