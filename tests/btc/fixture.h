// Test fixtures of the Bitcoin primitives: data files under tests/fixtures/btc and hex helpers.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "btc/bytes.h"

namespace tarnovell::btc::testing {

inline std::string read_fixture(const std::string& name) {
  std::ifstream in(std::string(TARNOVELL_SOURCE_DIR) + "/tests/fixtures/btc/" + name,
                   std::ios::binary);
  EXPECT_TRUE(in.good()) << "missing fixture " << name;
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline nlohmann::json read_json_fixture(const std::string& name) {
  return nlohmann::json::parse(read_fixture(name));
}

inline Bytes hex(std::string_view h) {
  auto b = from_hex(h);
  EXPECT_TRUE(b.has_value()) << "bad hex in test: " << h;
  return b.value_or(Bytes{});
}

template <std::size_t N>
std::array<std::uint8_t, N> hex_array(std::string_view h) {
  Bytes b = hex(h);
  std::array<std::uint8_t, N> out{};
  EXPECT_EQ(b.size(), N);
  std::copy_n(b.begin(), std::min(N, b.size()), out.begin());
  return out;
}

}  // namespace tarnovell::btc::testing
