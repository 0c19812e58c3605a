// The SeedQR digits against the format's published vectors, and the size of the codes and
// images they make. That the image scans back to the digits is checked through the driver with
// an independent QR decoder.
#include "commands/session/seed_qr.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "btc/base64.h"
#include "commands/qr_image.h"

namespace tarnovell::commands {
namespace {

nlohmann::json vectors() {
  std::ifstream in(std::string(TARNOVELL_SOURCE_DIR) +
                   "/tests/fixtures/commands/seedqr_vectors.json");
  std::stringstream ss;
  ss << in.rdbuf();
  return nlohmann::json::parse(ss.str())["vectors"];
}

std::string svg_of(const std::string& data_url) {
  const std::string prefix = "data:image/svg+xml;base64,";
  EXPECT_EQ(data_url.rfind(prefix, 0), 0u);
  auto bytes = btc::base64_decode(data_url.substr(prefix.size())).value();
  return std::string(bytes.begin(), bytes.end());
}

TEST(SeedQr, DigitsMatchPublishedVectors) {
  const auto all = vectors();
  ASSERT_GE(all.size(), 9u);
  for (const auto& v : all) {
    const std::string phrase = v["phrase"];
    auto digits = seed_qr_digits(phrase);
    ASSERT_TRUE(digits) << phrase;
    EXPECT_EQ(digits->view(), v["digits"].get<std::string>()) << phrase;
  }
}

TEST(SeedQr, FirstAndLastWordOfTheList) {
  EXPECT_EQ(seed_qr_digits("abandon zoo abandon")->view(), "000020470000");
}

TEST(SeedQr, PiecesNotInTheListAreADamagedPhrase) {
  for (std::string_view words : {"abandon  zoo", " abandon zoo", "abandon zoo ", "", "Abandon zoo",
                                 "abandon\tzoo", "abandon zo", "abandon zoo abandonx"}) {
    auto digits = seed_qr_digits(words);
    ASSERT_FALSE(digits) << words;
    EXPECT_EQ(error_to_json(digits.error()), "Recovery-Phrase ist beschädigt") << words;
  }
}

// 48 digits fit version 2 and 96 version 3 at level L only in numeric mode.
TEST(SeedQr, CodeAndImageSizes) {
  struct Case {
    std::size_t words;
    std::size_t modules;
    std::string width;
  };
  for (const Case& c : {Case{12, 25, "264"}, Case{24, 29, "259"}}) {
    std::string digits;
    for (std::size_t i = 0; i < c.words; ++i) digits += "2047";
    auto code = encode_qr(digits, QrLevel::L);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->size, c.modules);
    const std::string svg = svg_of(qr_svg_data_url(*code));
    EXPECT_NE(svg.find("width=\"" + c.width + "\" height=\"" + c.width + "\""), std::string::npos);
    EXPECT_NE(svg.find("viewBox=\"0 0 " + c.width + " " + c.width + "\""), std::string::npos);
    EXPECT_NE(svg.find("fill=\"#ffffff\""), std::string::npos);
    EXPECT_NE(svg.find("fill=\"#000000\""), std::string::npos);
  }
}

}  // namespace
}  // namespace tarnovell::commands
