// Esplora's JSON as the scans and the recent-blocks command read it.
#include "net/esplora_json.h"

#include <gtest/gtest.h>

namespace tarnovell::net {
namespace {

TEST(EsploraJson, BlockInfos) {
  auto ok = parse_block_infos(
      R"([{"height":7,"timestamp":1700000000,"tx_count":3,"weight":4000,"id":"x"},[8,1700000600,1,900]])");
  ASSERT_TRUE(ok) << ok.error().reason;
  EXPECT_EQ(*ok, (std::vector<BlockInfo>{{7, 1700000000, 3, 4000}, {8, 1700000600, 1, 900}}));
  for (const char* bad : {R"([{"height":7,"timestamp":1,"tx_count":3}])",
                          R"([{"height":7,"height":7,"timestamp":1,"tx_count":3,"weight":1}])",
                          R"([{"height":-1,"timestamp":1,"tx_count":3,"weight":1}])",
                          R"([{"height":4294967296,"timestamp":1,"tx_count":3,"weight":1}])",
                          R"([[1,2,3]])", R"({"height":7})"})
    EXPECT_FALSE(parse_block_infos(bad)) << bad;
}

}  // namespace
}  // namespace tarnovell::net
