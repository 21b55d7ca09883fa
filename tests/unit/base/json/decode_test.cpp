#include "base/json/decode.hpp"

#include <gtest/gtest.h>

#include <array>

#include "base/json/read_text.hpp"

namespace zarnu {
namespace {

Json parse(std::string_view text) { return Json::parse(text); }

TEST(DescribeFound, NamesEveryKindOfValue) {
  struct Case {
    std::string_view json;
    std::string_view described;
  };
  const Case cases[] = {
      {"null", "null"},
      {"true", "boolean `true`"},
      {"false", "boolean `false`"},
      {"0", "integer `0`"},
      {"-1", "integer `-1`"},
      {"18446744073709551615", "integer `18446744073709551615`"},
      {"-9223372036854775808", "integer `-9223372036854775808`"},
      {"80.5", "floating point `80.5`"},
      {"3.0", "floating point `3.0`"},
      {"1e2", "floating point `100.0`"},
      {"0.1", "floating point `0.1`"},
      {"-2.5e-3", "floating point `-0.0025`"},
      {"\"ab\"", "string \"ab\""},
      {R"("q\"b\\t\tn\nz\u0001")", R"(string "q\"b\\t\tn\nz\u{1}")"},
      {"\"سلام\"", "string \"سلام\""},
      {"[1]", "sequence"},
      {"{}", "map"},
  };
  for (const auto& c : cases) EXPECT_EQ(describe_found(parse(c.json)), c.described) << c.json;
}

TEST(Decoders, AcceptOnlyTheirTypeAndRange) {
  EXPECT_EQ(decode_u32(parse("4294967295")).value(), 4294967295u);
  EXPECT_EQ(decode_u16(parse("65535")).value(), 65535);
  EXPECT_EQ(decode_u32(Json(std::int64_t{7})).value(), 7u);  // a signed value built in code
  EXPECT_EQ(decode_string(parse("\"x\"")).value(), "x");
  EXPECT_FALSE(decode_bool(parse("false")).value());
  EXPECT_EQ(decode_optional_string(parse("null")).value(), std::nullopt);
  EXPECT_EQ(decode_optional_string(parse("\"\"")).value(), std::optional<std::string>(""));

  struct Case {
    Result<std::uint64_t> (*decode)(const Json&);
    std::string_view json;
    std::string_view error;
  };
  auto u32 = [](const Json& v) -> Result<std::uint64_t> { return decode_u32(v); };
  auto u16 = [](const Json& v) -> Result<std::uint64_t> { return decode_u16(v); };
  const Case cases[] = {
      {u32, "-1", "invalid value: integer `-1`, expected u32"},
      {u32, "4294967296", "invalid value: integer `4294967296`, expected u32"},
      {u32, "2.5", "invalid type: floating point `2.5`, expected u32"},
      {u32, "3.0", "invalid type: floating point `3.0`, expected u32"},
      {u32, "\"3\"", "invalid type: string \"3\", expected u32"},
      {u32, "null", "invalid type: null, expected u32"},
      {u16, "65536", "invalid value: integer `65536`, expected u16"},
      {u16, "80.5", "invalid type: floating point `80.5`, expected u16"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.decode(parse(c.json)).error(), c.error) << c.json;

  EXPECT_EQ(decode_bool(parse("null")).error(), "invalid type: null, expected a boolean");
  EXPECT_EQ(decode_string(parse("null")).error(), "invalid type: null, expected a string");
  EXPECT_EQ(decode_optional_string(parse("5")).error(), "invalid type: integer `5`, expected a string");
}

struct Sample {
  std::string title;
  std::string body;
  std::optional<std::string> url;
  bool chime = false;
};

const std::array<RecordField<Sample>, 4> kSampleFields = {
    plain_field("title", &Sample::title, decode_string, WhenAbsent::MissingField),
    plain_field("body", &Sample::body, decode_string, WhenAbsent::MissingField),
    plain_field("url", &Sample::url, decode_optional_string, WhenAbsent::KeepStartInObjectOnly),
    plain_field("chime", &Sample::chime, decode_bool),
};

Result<Sample> decode_sample(const Json& value, MemberOrder order = MemberOrder::Sorted) {
  return decode_record<Sample>(value, "struct Sample", kSampleFields, order);
}

TEST(DecodeRecord, ObjectAndArrayForms) {
  auto full = decode_sample(parse(R"({"body":"b","title":"t","extra":[1],"url":null})")).value();
  EXPECT_EQ(full.title, "t");
  EXPECT_EQ(full.body, "b");
  EXPECT_FALSE(full.url);
  EXPECT_FALSE(full.chime);

  auto listed = decode_sample(parse(R"(["t","b","u",true])")).value();
  EXPECT_EQ(listed.url, "u");
  EXPECT_TRUE(listed.chime);
  EXPECT_TRUE(decode_sample(parse(R"(["t","b",null])")).has_value());

  struct Case {
    std::string_view json;
    std::string_view error;
  };
  const Case cases[] = {
      {R"({"title":"t"})", "missing field `body`"},
      {R"({})", "missing field `title`"},
      {R"(["t","b"])", "invalid length 2, expected struct Sample with 4 elements"},
      {R"(["t","b",null,false,1])", "invalid length 5, expected fewer elements in array"},
      {R"([1,"b",null,false,1])", "invalid type: integer `1`, expected a string"},
      {"null", "invalid type: null, expected struct Sample"},
      {"\"t\"", "invalid type: string \"t\", expected struct Sample"},
      // A value's members are taken in ascending key order: "body" fails first.
      {R"({"title":1,"body":2})", "invalid type: integer `2`, expected a string"},
      {R"({"title":"t","body":"b","chime":null})", "invalid type: null, expected a boolean"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_sample(parse(c.json)).error(), c.error) << c.json;
}

TEST(ReadJsonText, KeepsRepeatedKeysForTheDecoder) {
  auto text = read_json_text(R"( {"title":1,"body":2} )").value();
  EXPECT_EQ(decode_sample(text, MemberOrder::AsWritten).error(), "invalid type: integer `1`, expected a string");

  auto repeated = read_json_text(R"({"title":"a","body":"b","title":"c"})").value();
  EXPECT_EQ(decode_sample(repeated, MemberOrder::AsWritten).error(), "duplicate field `title`");
  // A repeated key the record does not know is skipped like any unknown key.
  auto unknown = read_json_text(R"({"x":1,"title":"a","x":2,"body":"b"})").value();
  EXPECT_TRUE(decode_sample(unknown, MemberOrder::AsWritten).has_value());

  for (std::string_view bad : {"", "  ", "\xEF\xBB\xBF{}", "{} x", "{\"a\":}", "[1,]", "{\"a\":\"\xff\"}"})
    EXPECT_FALSE(read_json_text(bad).has_value()) << bad;
  EXPECT_EQ(read_json_text("\t[1, {\"a\": [true]}]\r\n").value(), parse(R"([1,{"a":[true]}])"));
}

}  // namespace
}  // namespace zarnu
