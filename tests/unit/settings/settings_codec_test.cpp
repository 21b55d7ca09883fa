/*
 * Tests the settings codec. write_settings_pretty writes the indented file form, while
 * settings_reply_text and settings_to_value give the compact form. read_settings decodes text and
 * settings_from_value decodes a parsed Json, and both accept either an object, with missing keys
 * defaulted and unknown keys ignored, or an array read by position. Errors use a fixed message
 * form that names the value found and the type expected. The text reader also refuses duplicate
 * fields, anything after the value, a byte-order mark, comments and invalid UTF-8.
 */
#include "settings/settings_codec.hpp"

#include <gtest/gtest.h>

namespace zarnu {
namespace {

// The exact bytes for default settings: two-space indent, ": " after each key, fields in
// declaration order, and no trailing newline.
constexpr std::string_view kDefaultFile = R"({
  "sound": true,
  "callerId": {
    "source": "off",
    "serialPort": null,
    "baudRate": 9600,
    "httpPort": 47115,
    "bringToFront": true
  },
  "printer": {
    "name": null,
    "paperMm": 80,
    "autoPrint": false
  },
  "display": {
    "monitor": null,
    "openOnStart": false
  }
})";

// The same record in compact form with no spaces, which both the reply text and the dumped value
// must match.
constexpr std::string_view kDefaultReply =
    R"({"sound":true,"callerId":{"source":"off","serialPort":null,"baudRate":9600,"httpPort":47115,)"
    R"("bringToFront":true},"printer":{"name":null,"paperMm":80,"autoPrint":false},)"
    R"("display":{"monitor":null,"openOnStart":false}})";

std::string pretty(const Settings& settings) {
  std::string out;
  write_settings_pretty(settings, out);
  return out;
}

TEST(SettingsCodec, DefaultRecordIsWrittenByteForByte) {
  EXPECT_EQ(pretty(Settings{}), kDefaultFile);
  EXPECT_EQ(settings_reply_text(Settings{}), kDefaultReply);
  EXPECT_EQ(settings_to_value(Settings{}).dump(), kDefaultReply);
  EXPECT_EQ(read_settings(kDefaultFile).value(), Settings{});
}

Settings with(auto change) {
  Settings settings;
  change(settings);
  return settings;
}

// Each case goes through both readers: as text and as a parsed JSON value.
TEST(SettingsCodec, DecodeTableThroughBothReaders) {
  struct Case {
    std::string_view json;
    Result<Settings> expected;
  };
  // Arrays map by position: sound, callerId, printer, display, and within callerId the order is
  // source, serialPort, baudRate, httpPort, bringToFront. Integers must fit the field's unsigned
  // width, and any float, even 80.0, is refused. Strings are kept as given, so "HTTP" is not
  // lower-cased and an empty serialPort is not null.
  const Case cases[] = {
      {"{}", Settings{}},
      {"[]", Settings{}},
      {"[false]", with([](Settings& s) { s.sound = false; })},
      {R"({"callerId":[]})", Settings{}},
      {R"({"callerId":{"source":"http"}})", with([](Settings& s) { s.caller_id.source = "http"; })},
      {R"({"display":{"monitor":null,"openOnStart":true}})", with([](Settings& s) { s.display.open_on_start = true; })},
      {R"({"sound":false,"extra":{"deep":[1,2]},"callerId":{"baudRate":0,"more":"x","source":"HTTP"}})",
       with([](Settings& s) {
         s.sound = false;
         s.caller_id.baud_rate = 0;
         s.caller_id.source = "HTTP";
       })},
      {R"({"printer":{"name":"چاپگر","paperMm":0,"autoPrint":true}})", with([](Settings& s) {
         s.printer = {"چاپگر", 0, true};
       })},
      {R"([true,["serial","/dev/ttyS0",115200,1,false],[null,58],["m",true]])", with([](Settings& s) {
         s.caller_id = {"serial", "/dev/ttyS0", 115200, 1, false};
         s.printer.paper_mm = 58;
         s.display = {"m", true};
       })},
      {R"({"callerId":{"serialPort":""}})", with([](Settings& s) { s.caller_id.serial_port = ""; })},
      {R"({"sound":null})", std::unexpected("invalid type: null, expected a boolean")},
      {R"({"callerId":{"baudRate":-1}})", std::unexpected("invalid value: integer `-1`, expected u32")},
      {R"({"callerId":{"baudRate":4294967296}})",
       std::unexpected("invalid value: integer `4294967296`, expected u32")},
      {R"({"callerId":{"httpPort":65536}})", std::unexpected("invalid value: integer `65536`, expected u16")},
      {R"({"printer":{"paperMm":80.5}})", std::unexpected("invalid type: floating point `80.5`, expected u16")},
      {R"({"printer":{"paperMm":80.0}})", std::unexpected("invalid type: floating point `80.0`, expected u16")},
      {R"({"display":{"monitor":5}})", std::unexpected("invalid type: integer `5`, expected a string")},
      {R"({"callerId":"http"})",
       std::unexpected("invalid type: string \"http\", expected struct CallerIdSettings")},
      {R"({"callerId":null})", std::unexpected("invalid type: null, expected struct CallerIdSettings")},
      {R"({"callerId":{"source":null}})", std::unexpected("invalid type: null, expected a string")},
      {R"({"printer":{"autoPrint":"yes"}})",
       std::unexpected("invalid type: string \"yes\", expected a boolean")},
      {R"({"display":true})", std::unexpected("invalid type: boolean `true`, expected struct DisplaySettings")},
      {R"({"printer":[null,80,false,1]})", std::unexpected("invalid length 4, expected fewer elements in array")},
      {"null", std::unexpected("invalid type: null, expected struct Settings")},
      {"7", std::unexpected("invalid type: integer `7`, expected struct Settings")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(settings_from_value(Json::parse(c.json)), c.expected) << "value " << c.json;
    EXPECT_EQ(read_settings(c.json), c.expected) << "text " << c.json;
  }
}

// Five top-level elements are one more than the four sections, so both readers refuse the array.
TEST(SettingsCodec, ValueRejectsTooLongArray) {
  EXPECT_EQ(settings_from_value(Json::parse("[true,{},{},{},1]")).error(),
            "invalid length 5, expected fewer elements in array");
  EXPECT_FALSE(read_settings("[true,{},{},{},1]").has_value());
}

TEST(SettingsCodec, TextReaderRefusesWhatTheFileMustNotHold) {
  // A repeated known field is refused by the text reader even when both values are valid.
  EXPECT_EQ(read_settings(R"({"sound":true,"sound":false})").error(), "duplicate field `sound`");
  EXPECT_EQ(read_settings(R"({"callerId":{"source":"a","httpPort":1,"source":"b"}})").error(),
            "duplicate field `source`");
  // As written: the first member's fault wins over a later duplicate.
  EXPECT_EQ(read_settings(R"({"sound":null,"sound":true})").error(), "invalid type: null, expected a boolean");
  // A repeated unknown key is skipped like any unknown key.
  EXPECT_TRUE(read_settings(R"({"x":1,"x":2})").has_value());
  // Each text is refused as a whole: empty or blank text, a UTF-8 byte-order mark, text after the
  // value, a bad literal, a trailing comma, a cut-off UTF-8 sequence, and a comment.
  for (std::string_view bad : {"", " \n\t", "\xEF\xBB\xBF{}", "{} x", "{}{}", "[] ,", "{\"sound\":tru}",
                               "{\"sound\":true,}", "{\"a\":\"\xC3\"}", "/*c*/{}"})
    EXPECT_FALSE(read_settings(bad).has_value()) << bad;
  // Whitespace around the value and its tokens, including CR, is accepted.
  EXPECT_EQ(read_settings(" \r\n\t{ \"sound\" : false } \r\n\t").value().sound, false);
}

// The value reader meets members in sorted key order, while the text reader meets them as written,
// so the first error reported can differ between the two readers.
TEST(SettingsCodec, ValueMembersAreTakenInKeyOrder) {
  // "callerId" sorts before "sound", whatever order the object was built in.
  EXPECT_EQ(settings_from_value(Json::parse(R"({"sound":null,"callerId":null})")).error(),
            "invalid type: null, expected struct CallerIdSettings");
}

TEST(SettingsCodec, TextsAreEscapedOnlyWhereJsonNeedsIt) {
  Settings settings;
  settings.caller_id.serial_port = "a\"b\\c\td/e\x01";
  settings.printer.name = "چاپگر رسید";
  const std::string text = pretty(settings);
  EXPECT_NE(text.find(R"("serialPort": "a\"b\\c\td/e\u0001",)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("name": "چاپگر رسید",)"), std::string::npos) << text;
  EXPECT_EQ(read_settings(text).value(), settings);
  EXPECT_EQ(settings_from_value(Json::parse(settings_reply_text(settings))).value(), settings);
}

// Unknown keys are dropped on read, so writing the record back leaves them out of the file.
TEST(SettingsCodec, UnknownKeysAreNotWrittenBack) {
  auto settings = read_settings(R"({"extra":1,"callerId":{"more":2,"source":"http"}})").value();
  const std::string text = pretty(settings);
  EXPECT_EQ(text.find("extra"), std::string::npos);
  EXPECT_EQ(text.find("more"), std::string::npos);
}

// The defaults are off, no serial port, 9600, 47115 and true. Changing any one field, including
// the case of source or an empty serial port instead of none, makes the records unequal.
TEST(SettingsCodec, CallerIdEqualityCoversEveryField) {
  const CallerIdSettings base = default_caller_id_settings();
  EXPECT_EQ(base, (CallerIdSettings{"off", std::nullopt, 9600, 47115, true}));
  auto changed = [&](auto change) {
    CallerIdSettings other = base;
    change(other);
    return other;
  };
  EXPECT_NE(base, changed([](CallerIdSettings& c) { c.bring_to_front = false; }));
  EXPECT_NE(base, changed([](CallerIdSettings& c) { c.baud_rate = 19200; }));
  EXPECT_NE(base, changed([](CallerIdSettings& c) { c.http_port = 1; }));
  EXPECT_NE(base, changed([](CallerIdSettings& c) { c.source = "Off"; }));
  EXPECT_NE(base, changed([](CallerIdSettings& c) { c.serial_port = ""; }));
}

}  // namespace
}  // namespace zarnu
