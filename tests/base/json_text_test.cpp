#include "base/json_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "base/json.h"

namespace tarnovell {
namespace {

// Each value as the straight writer and as the tree writer write it: the same bytes.
TEST(JsonText, StringsAsTheTreeWriterWritesThem) {
  const std::string cases[] = {
      "",
      "Miete Juni",
      "Für Anna – 💶",
      "quote \" and backslash \\",
      std::string("nul \0 inside", 12),
      "\b\f\n\r\t\x01\x1f\x7f",
      "\xff broken",  // invalid UTF-8: replaced
      "ok \xc3",      // cut in the middle of a character
      "\xed\xa0\x80 surrogate",
  };
  for (const auto& s : cases) {
    std::string out;
    json_append_string(out, s);
    EXPECT_EQ(out, json_compact(Json(s))) << s;
  }
  // Long plain strings are read eight bytes at a time: a character to escape, or one of more
  // bytes, at every place of such a string.
  for (const std::string special : {"\"", "\\", "\n", "\x01", "\x1f", "\x7f", "é", " ", "~"}) {
    for (std::size_t at = 0; at <= 24; ++at) {
      std::string s(24, 'a');
      s.insert(at, special);
      std::string out;
      json_append_string(out, s);
      EXPECT_EQ(out, json_compact(Json(s))) << at << " " << special;
    }
  }
}

TEST(JsonText, NumbersAsTheTreeWriterWritesThem) {
  for (double v :
       {0.0, 1.0, 2.524, 1000.0, 0.004, 1e-7, 1e21, 123456789.125, -3.5,
        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    std::string out;
    json_append_float(out, v);
    EXPECT_EQ(out, json_compact(Json(v))) << v;
  }
  for (std::uint64_t v : {std::uint64_t{0}, std::uint64_t{42}, ~std::uint64_t{0}}) {
    std::string out;
    json_append_uint(out, v);
    EXPECT_EQ(out, json_compact(Json(v)));
  }
  for (std::int64_t v : {std::int64_t{-1}, std::numeric_limits<std::int64_t>::min(),
                         std::numeric_limits<std::int64_t>::max()}) {
    std::string out;
    json_append_int(out, v);
    EXPECT_EQ(out, json_compact(Json(v)));
  }
}

TEST(JsonText, WholeDocumentsAsTheTreeWriterWritesThem) {
  const Json docs[] = {
      Json::parse(
          R"({"jsonrpc":"2.0","method":"blockchain.block.headers","params":[1,2016],"id":7})"),
      Json::parse(R"([{"b":null,"a":[true,false,-1,2.5,"x\ny"]},{},[]])"),
      Json(nullptr),
  };
  for (const auto& d : docs) {
    std::string out;
    json_append_value(out, d);
    EXPECT_EQ(out, json_compact(d));
  }
}

TEST(JsonText, MembersAndOptionalValues) {
  std::string out = "{";
  json_append_key(out, "a", true);
  json_append_optional(out, std::optional<std::uint32_t>{});
  json_append_key(out, "b");
  json_append_optional(out, std::optional<std::string>{"x"});
  json_append_key(out, "c");
  json_append_optional(out, std::optional<std::int64_t>{-5});
  json_append_key(out, "d");
  json_append_bool(out, true);
  out += '}';
  EXPECT_EQ(out, R"({"a":null,"b":"x","c":-5,"d":true})");
}

// A run keeps its text in a buffer of its own until it is full: members of every kind, strings
// to escape, strings longer than the buffer or just fitting it, a key too long for it, and
// enough members to fill it many times over.
TEST(JsonText, ARunWritesWhatTheTreeWriterWrites) {
  const std::string strings[] = {"plain",
                                 "Für Anna – 💶",
                                 "quote \" inside",
                                 std::string(700, 'x'),
                                 std::string(510, 'y'),
                                 std::string(511, 'z'),
                                 "\xff broken",
                                 ""};
  const std::string long_key(600, 'k');
  Json tree = Json::array();
  std::string out = "prefix ";
  {
    JsonRun run(out);
    run.raw('[');
    for (int i = 0; i < 40; ++i) {
      Json o = Json::object();
      if (i) run.raw(',');
      run.raw('{');
      run.key("n", true);
      run.integer(-i * 1000003);
      o["n"] = -i * 1000003;
      run.key("u");
      run.uint(~std::uint64_t{0} - i);
      o["u"] = ~std::uint64_t{0} - i;
      run.key("f");
      run.floating(i % 7 ? 1.0 / (i + 3) : std::numeric_limits<double>::infinity());
      o["f"] = i % 7 ? Json(1.0 / (i + 3)) : Json(nullptr);
      run.key("s");
      const std::string& text = strings[i % std::size(strings)];
      run.string(text);
      o["s"] = text;
      run.key(i % 9 ? "o" : long_key);
      run.optional(i % 2 ? std::optional<std::uint32_t>{7} : std::nullopt);
      o[i % 9 ? "o" : long_key] = i % 2 ? Json(7) : Json(nullptr);
      run.key("b");
      run.boolean(i % 3 == 0);
      o["b"] = i % 3 == 0;
      run.raw('}');
      tree.push_back(std::move(o));
    }
    run.raw(']');
  }
  EXPECT_EQ(out, "prefix " + json_compact(tree));
}

}  // namespace
}  // namespace tarnovell
