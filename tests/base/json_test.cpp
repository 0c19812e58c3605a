#include "base/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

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
      {"\xEF\xBB\xBF{}", false},         // a byte-order mark before the value
      {"\"\xEF\xBB\xBF\"", true},        // ... and one inside a string
      {R"({"a":1,"\u0061":2})", false},  // the same key, once escaped
      {R"("\ud800")", false},            // a lone high surrogate
      {R"("\udc00")", false},            // a lone low surrogate
      {R"("\ud800\u0041")", false},      // a high surrogate before another character
      {R"("\ud83d\ude00")", true},
      {"\"\x01\"", false},              // a control character unescaped
      {"\"\xc0\xaf\"", false},          // an overlong form
      {"\"\xed\xa0\x80\"", false},      // a surrogate in UTF-8
      {"\"\xf4\x90\x80\x80\"", false},  // past U+10FFFF
      {"\"\xe2\x82\"", false},          // cut short
      {R"("\x")", false},
      {R"("\u12")", false},
      {R"("abc)", false},
      {"1e400", false},
      {"-1e400", false},
      {"01", false},
      {"1.", false},
      {".5", false},
      {"-", false},
      {"+1", false},
      {"[1,]", false},
      {"[,1]", false},
      {"{,}", false},
      {R"({"a"})", false},
      {R"({"a":1,})", false},
      {R"({a:1})", false},
      {"tru", false},
      {"truex", false},
      {"[true false]", false},
      {"\t\r\n [ ] \n", true},
      {"\f[]", false},                        // form feed is not JSON white space
      {std::string("{}\0{\"x\"", 6), false},  // bytes after a zero byte are still read
      {std::string(128, '[') + std::string(128, ']'), true},
      {std::string(129, '[') + std::string(129, ']'), false},
      {std::string(300000, '['), false},  // deep input fails by its depth, not the stack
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

// The library's own parser, which would not refuse repeated keys, is the oracle for everything
// else: the same values of the same types, strings decoded alike.
TEST(JsonReader, ReadsValuesAsTheLibraryDoes) {
  const std::string texts[] = {
      R"({"s":"a\"b\\c\/d\b\f\n\r\t","u":"\u00e4\u20ac\ud83d\ude00\u0000x","raw":"ä€😀"})",
      R"([0,-0,1,-1,18446744073709551615,18446744073709551616,-9223372036854775808,
          -9223372036854775809,1.5,-0.0,1e5,1E+2,2.5e-3,1e-400,4.9e-324,1.7976931348623157e308,
          123456789012345678901234567890,0.000000000000000000000000000001])",
      R"({"nested":{"a":[{"b":null},[true,false,[]],{}],"": ""},"k":"v"})",
      R"( [ "x" , { "y" : [ 1 , 2 ] } ] )",
      R"("")",
      "42",
      "null",
  };
  std::function<void(const Json&, const Json&)> same = [&](const Json& a, const Json& b) {
    ASSERT_EQ(a.type(), b.type()) << a.dump() << " / " << b.dump();
    ASSERT_EQ(a.size(), b.size());
    if (a.is_object()) {
      for (auto ia = a.begin(), ib = b.begin(); ia != a.end(); ++ia, ++ib) {
        EXPECT_EQ(ia.key(), ib.key());
        same(*ia, *ib);
      }
    } else if (a.is_array()) {
      for (std::size_t i = 0; i < a.size(); ++i) same(a[i], b[i]);
    } else {
      EXPECT_EQ(a, b) << a.dump() << " / " << b.dump();
    }
  };
  for (const auto& t : texts) {
    auto ours = parse_json_strict(t);
    ASSERT_TRUE(ours) << t << ": " << ours.error().what;
    same(*ours, Json::parse(t));
  }
}

// Each string's buffer is exactly its decoded size: it was never grown on the way.
TEST(JsonReader, StringsAreSizedOnce) {
  const std::string long_text(1000, 'x');
  auto doc =
      parse_json_strict(R"(["\u00e4)" + long_text + R"(\ud83d\ude00", ")" + long_text + R"("])");
  ASSERT_TRUE(doc);
  for (const Json& s : *doc) {
    const auto& text = s.get_ref<const std::string&>();
    EXPECT_EQ(text.capacity(), text.size());
  }
  EXPECT_EQ((*doc)[0].get_ref<const std::string&>().size(), 2 + 1000 + 4);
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

TEST(JsonWriter, NumbersInTheirShortestForm) {
  const std::vector<std::pair<double, std::string>> cases = {
      {15000.0, "15000"},
      {0.1, "0.1"},
      {-2.0, "-2"},
      {-0.0, "-0.0"},
      {66.66666666666667, "66.66666666666667"},
      {9007199254740992.0, "9007199254740992"},
      {51000.25, "51000.25"},
  };
  for (const auto& [v, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(tarnovell::json_compact(tarnovell::shortest_number(v)), text);
    auto back = parse_json_strict(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->get<double>(), v);
    EXPECT_EQ(std::signbit(back->get<double>()), std::signbit(v));
  }
}
