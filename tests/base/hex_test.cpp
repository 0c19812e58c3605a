#include "base/hex.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <string>

namespace tarnovell {
namespace {

// Every character in either nibble position: only 0-9, a-f and A-F are digits.
TEST(Hex, EveryCharacterInEitherPosition) {
  for (int c = 0; c < 256; ++c) {
    char ch = static_cast<char>(c);
    bool digit = std::isxdigit(c) != 0;
    int value = digit ? std::stoi(std::string(1, ch), nullptr, 16) : 0;
    auto high = hex_decode(std::string{ch, '0'});
    auto low = hex_decode(std::string{'0', ch});
    ASSERT_EQ(high.has_value(), digit) << c;
    ASSERT_EQ(low.has_value(), digit) << c;
    if (digit) {
      EXPECT_EQ((*high)[0], value << 4);
      EXPECT_EQ((*low)[0], value);
    }
  }
}

TEST(Hex, RoundTripAndFixedSizeDecode) {
  std::array<std::uint8_t, 4> bytes{0x00, 0x7f, 0x80, 0xff};
  EXPECT_EQ(hex_encode(bytes), "007f80ff");
  EXPECT_EQ(hex_decode("007F80fF"), std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  EXPECT_FALSE(hex_decode("abc"));

  std::array<std::uint8_t, 4> out{};
  EXPECT_TRUE(hex_decode_to("007f80ff", out));
  EXPECT_EQ(out, bytes);
  for (const char* bad : {"007f80", "007f80ff00", "007f80f", "007f80fg", ""})
    EXPECT_FALSE(hex_decode_to(bad, out)) << bad;
  std::array<std::uint8_t, 0> none{};
  EXPECT_TRUE(hex_decode_to("", none));
}

}  // namespace
}  // namespace tarnovell
