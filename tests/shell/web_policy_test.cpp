#include "app/web_policy.h"

#include <gtest/gtest.h>

namespace tarnovell {
namespace {

TEST(WebPolicy, TheListedShellOperationsAndNoOthers) {
  for (auto op : kShellOperations) EXPECT_TRUE(shell_operation_allowed(op)) << op;
  for (const char* op : {"window.close", "menu.release", "fs.read", "shell.execute", "",
                         "app.Version", "app.version ", "clipboard.read", "clipboard.write"}) {
    EXPECT_FALSE(shell_operation_allowed(op)) << op;
  }
}

TEST(WebPolicy, OnlyHttpsOnTheExplorerAndOnRampHostsMayBeOpened) {
  struct Case {
    const char* url;
    bool allowed;
  };
  const Case cases[] = {
      {"https://mempool.space/tx/abc", true},
      {"https://mempool.space/", true},
      {"https://mempool.space", false},
      {"http://mempool.space/tx/abc", false},
      {"https://mempool.space.evil.example/", false},
      {"https://mempool.space@evil.example/", false},
      {"https://mempool.space:8443/", false},
      {"https://MEMPOOL.SPACE/", false},
      {"https://evil.example/https://mempool.space/", false},
      {"https://mempool.space/a b", false},
      {"https://mempool.space/\\evil", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"https://app.ramp.network/?hostApiKey=x&userAddress=bc1q", true},
      {"https://app.ramp.network", false},
      {"http://app.ramp.network/", false},
      {"https://app.ramp.network.evil.example/", false},
      {"https://ramp.network/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(url_in_open_scope(c.url), c.allowed) << c.url;
}

TEST(WebPolicy, ThePolicyAllowsNoNetworkOrigin) {
  std::string_view csp = kContentSecurityPolicy;
  EXPECT_EQ(csp.substr(0, 19), "default-src 'self';");
  EXPECT_NE(csp.find("connect-src 'none'"), std::string_view::npos);
  EXPECT_NE(csp.find("frame-ancestors 'none'"), std::string_view::npos);
  EXPECT_EQ(csp.find("http"), std::string_view::npos);
  EXPECT_EQ(csp.find('*'), std::string_view::npos);
}

}  // namespace
}  // namespace tarnovell
