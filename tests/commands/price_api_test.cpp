// Which API a fiat lookup asks: the chain server when it speaks Esplora, else bitcoin's default
// Esplora API, its onion service with Tor on.
#include <gtest/gtest.h>

#include "commands/settings/price_context.h"

namespace tarnovell::commands {
namespace {

TEST(PriceApi, EsploraServerElseTheDefaultForTor) {
  struct Case {
    std::optional<std::string> server;
    bool tor;
    std::string api;
  };
  const std::string onion =
      "http://mempoolhqx4isw62xs7abwphsq7ldayuidyx2v2oethdhhj6mlo2r6ad.onion/api";
  const std::vector<Case> cases = {
      {std::nullopt, false, "https://mempool.space/api"},
      {std::nullopt, true, onion},
      {"https://node.example/api", false, "https://node.example/api"},
      {"https://node.example/api", true, "https://node.example/api"},
      {"http://127.0.0.1:3002", false, "http://127.0.0.1:3002"},
      {"ssl://electrum.example:50002", false, "https://mempool.space/api"},
      {"tcp://192.168.1.5:50001", true, onion},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.server.value_or("(none)"));
    Settings s = default_settings();
    s.server = c.server;
    s.tor = c.tor;
    EXPECT_EQ(price_api(s, btc::Network::Bitcoin), c.api);
  }
}

}  // namespace
}  // namespace tarnovell::commands
