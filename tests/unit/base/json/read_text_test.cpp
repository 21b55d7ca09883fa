#include "base/json/read_text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace zarnu {
namespace {

// `levels` containers of the given brackets around `inner`.
std::string nested(std::size_t levels, std::string_view open, std::string_view close, std::string_view inner = "1") {
  std::string text;
  text.reserve(levels * (open.size() + close.size()) + inner.size());
  for (std::size_t i = 0; i < levels; ++i) text += open;
  text += inner;
  for (std::size_t i = 0; i < levels; ++i) text += close;
  return text;
}

TEST(JsonDepth, TheLimitHoldsForArraysObjectsAndBothMixed) {
  struct Case {
    std::string_view open, close;
    std::size_t levels_each;
  };
  for (const Case& c : {Case{"[", "]", 1}, Case{"{\"a\":", "}", 1}, Case{"[{\"a\":", "}]", 2}}) {
    const std::size_t fits = kJsonDepthLimit / c.levels_each;
    auto deepest = read_json_text(nested(fits, c.open, c.close));
    EXPECT_TRUE(deepest.has_value()) << c.open << (deepest ? "" : deepest.error());
    auto deeper = read_json_text(nested(fits + 1, c.open, c.close));
    ASSERT_FALSE(deeper.has_value()) << c.open;
    EXPECT_EQ(deeper.error(), "JSON nested deeper than 256 levels");
  }
}

TEST(JsonDepth, AHugelyNestedValueWithAMemberAfterItIsADecodeError) {
  // Once read the whole, a value this deep would take the stack with it
  // wherever it is copied, compared or written out.
  const std::string text = "{\"sound\":" + nested(200'000, "{\"a\":", "}") + ",\"more\":" +
                           nested(200'000, "[", "]") + ",\"last\":1}";
  auto read = read_json_text(text);
  ASSERT_FALSE(read.has_value());
  EXPECT_EQ(read.error(), json_too_deep_text());
}

TEST(JsonDepth, AnEnvelopeKeepsItsOuterMembersAndMarksWhatWasTooDeep) {
  auto deep = read_json_envelope("{\"key\":\"k\",\"args\":{\"x\":" + nested(100'000, "[", "]") +
                                 ",\"y\":2},\"cmd\":\"c\"}");
  ASSERT_TRUE(deep.has_value()) << deep.error();
  EXPECT_TRUE(deep->too_deep);
  EXPECT_EQ(deep->value["key"], "k");
  EXPECT_EQ(deep->value["cmd"], "c");
  EXPECT_EQ(deep->value["args"]["y"], 2);
  // What lies below the limit is one null at the limit.
  const std::size_t kept = kJsonDepthLimit - 2;  // the message and its args
  EXPECT_EQ(deep->value["args"]["x"], Json::parse(nested(kept, "[", "]", "null")));

  auto shallow = read_json_envelope(R"({"key":"k","args":[[1]]})");
  ASSERT_TRUE(shallow.has_value());
  EXPECT_FALSE(shallow->too_deep);
  EXPECT_EQ(shallow->value, Json::parse(R"({"key":"k","args":[[1]]})"));

  // A text that is no JSON stays an error.
  EXPECT_FALSE(read_json_envelope("{\"key\":" + nested(1000, "[", "]") + ",}").has_value());
}

TEST(JsonRead, WideObjectsKeepEveryMemberInOrder) {
  std::string text = "{";
  for (int i = 0; i < 5000; ++i) text += (i ? ",\"k" : "\"k") + std::to_string(i % 100) + "\":[" + std::to_string(i) + "]";
  text += "}";
  auto read = read_json_text(text);
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->size(), 5000u);
  std::size_t i = 0;
  for (const auto& [key, value] : read->items()) {
    EXPECT_EQ(key, "k" + std::to_string(i % 100));
    EXPECT_EQ(value, Json::array({i}));
    ++i;
  }
}

}  // namespace
}  // namespace zarnu
