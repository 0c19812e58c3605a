#include "base/json.h"

#include <gtest/gtest.h>

using tarnovell::Json;
using tarnovell::JsonObject;
using tarnovell::parse_json_strict;

TEST(JsonReader, AcceptsAndRefusesDocuments) {
  struct Case {
    std::string text;
    bool ok;
  };
  const Case cases[] = {
      {R"({"a":1,"b":[{"a":2},{"a":3}]})", true},  // the same key in sibling objects
      {R"({"b":1,"a":2})", true},
      {R"({"a":1,"a":1})", false},
      {R"({"o":{"x":1,"x":2}})", false},
      {R"([{"k":1},{"k":1,"k":2}])", false},
      {R"({"a":1} x)", false},
      {R"({"a":1)", false},
      {"\"\xff\"", false},     // invalid UTF-8
      {"\"\xc3\xa4\"", true},  // ä
      {R"({"a":1} )", true},
      {"", false},
      {R"({"a": NaN})", false},
      {R"(// comment
          {})",
       false},
      {std::string(200, '[') + std::string(200, ']'), false},
      {"\xEF\xBB\xBF{}", false},   // a byte-order mark before the value
      {"\"\xEF\xBB\xBF\"", true},  // ... and one inside a string
  };
  for (const auto& c : cases) EXPECT_EQ(bool(parse_json_strict(c.text)), c.ok) << c.text;
}

// Errors may be logged; what was read (a payload, a phrase) never appears in them.
TEST(JsonReader, ErrorsHoldNoInput) {
  const std::string texts[] = {
      R"({"mac":"SECRETWORD" x})", R"({"SECRETWORD":1,"SECRETWORD":2})",
      R"(["SECRETWORD", tru])",    "\"SECRETWORD\xff\"",
      R"({"a":SECRETWORD})",
  };
  for (const auto& t : texts) {
    auto r = parse_json_strict(t);
    ASSERT_FALSE(r) << t;
    EXPECT_EQ(r.error().what.find("SECRET"), std::string::npos) << r.error().what;
  }
}

TEST(JsonReader, TypedFieldsCheckTypeAndRange) {
  auto doc = parse_json_strict(
      R"({"u8":255,"big":256,"neg":-1,"f":1.0,"huge":18446744073709551615,"over":18446744073709551616,
          "s":"x","n":null,"b":true})");
  ASSERT_TRUE(doc);
  auto obj = JsonObject::of(*doc);
  ASSERT_TRUE(obj);
  EXPECT_EQ(*obj->uint<std::uint8_t>("u8"), 255);
  EXPECT_FALSE(obj->uint<std::uint8_t>("big"));
  EXPECT_FALSE(obj->uint<std::uint64_t>("neg"));
  EXPECT_FALSE(obj->uint<std::uint64_t>("f"));
  EXPECT_EQ(*obj->uint<std::uint64_t>("huge"), UINT64_MAX);
  EXPECT_FALSE(obj->uint<std::uint64_t>("over"));
  EXPECT_EQ(*obj->int64("neg"), -1);
  EXPECT_FALSE(obj->int64("huge"));
  EXPECT_FALSE(obj->string("missing"));
  EXPECT_FALSE(obj->string("u8"));
  EXPECT_EQ(*obj->string("s"), "x");
  EXPECT_FALSE(obj->optional_string("n")->has_value());
  EXPECT_FALSE(obj->optional_string("absent")->has_value());
  EXPECT_FALSE(obj->optional_string("b"));
  EXPECT_TRUE(*obj->boolean("b"));
  EXPECT_NE(obj->uint<std::uint8_t>("missing").error().what.find("missing"), std::string::npos);
}

TEST(JsonWriter, KeepsOrderAndEscapesOnlyWhatJsonNeeds) {
  Json j = Json::object();
  j["z"] = "ä/€\x01\x7f\"\\\n";
  j["a"] = nullptr;
  j["list"] = Json::array({1, 2});
  EXPECT_EQ(tarnovell::json_compact(j),
            "{\"z\":\"ä/€\\u0001\x7f\\\"\\\\\\n\",\"a\":null,\"list\":[1,2]}");
  EXPECT_EQ(tarnovell::json_pretty(j),
            "{\n  \"z\": \"ä/€\\u0001\x7f\\\"\\\\\\n\",\n  \"a\": null,\n  \"list\": [\n    1,\n   "
            " 2\n  ]\n}");
  Json ctl = std::string("\x1f");
  EXPECT_EQ(tarnovell::json_compact(ctl), "\"\\u001f\"");
}
