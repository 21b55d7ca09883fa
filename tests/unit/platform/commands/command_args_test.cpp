/*
 * Tests the argument readers used by command handlers: each reads one named key from a call's JSON
 * body and gives either the value or an error of the form "invalid args `key` for command `name`:
 * cause". read_as picks the reader by command name, so a single table covers the u32, boolean, raw
 * JSON, optional text and text readers. Further tests decode a record with its own field list
 * through command_argument, and check that a call carries the fixture's app handle.
 */
#include <gtest/gtest.h>

#include "platform/commands/command_args.hpp"
#include "support/command_fixture.hpp"

namespace zarnu {
namespace {

using Body = std::variant<Json, std::vector<std::uint8_t>>;

struct ReaderCase {
  const char* command;
  const char* key;
  Body body;
  std::string expected;  // the value written as JSON, or the error text
};

// Values are written as JSON text so every reader compares against one string column; an absent
// optional text shows as "none".
std::string read_as(const std::string& command, const std::string& key, const CommandCall& call) {
  auto text = [](auto result) -> std::string {
    if (!result) return result.error();
    return Json(*result).dump();
  };
  if (command == "set_badge") return text(command_u32_argument(call, key));
  if (command == "set_autostart") return text(command_bool_argument(call, key));
  if (command == "set_settings") return text(command_json_argument(call, key));
  if (command == "open_display") {
    auto monitor = command_optional_text_argument(call, key);
    if (!monitor) return monitor.error();
    return *monitor ? Json(**monitor).dump() : "none";
  }
  // Any other name, here notify and callerid_test, is read as required text.
  return text(command_text_argument(call, key));
}

TEST(CommandArgs, ReadersGiveTheValueOrTheExactText) {
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  // u32 rejects negatives, values above 4294967295, fractions, strings and null with distinct
  // causes; an absent or null optional text is none, though a wrong type still fails; the JSON
  // reader takes an explicit null as a present value.
  const ReaderCase cases[] = {
      {"set_badge", "count", Json::object(),
       "invalid args `count` for command `set_badge`: command set_badge missing required key count"},
      {"set_badge", "count", Json{{"count", -1}},
       "invalid args `count` for command `set_badge`: invalid value: integer `-1`, expected u32"},
      {"set_badge", "count", Json{{"count", 4294967296}},
       "invalid args `count` for command `set_badge`: invalid value: integer `4294967296`, expected u32"},
      {"set_badge", "count", Json{{"count", 2.5}},
       "invalid args `count` for command `set_badge`: invalid type: floating point `2.5`, expected u32"},
      {"set_badge", "count", Json{{"count", "3"}},
       "invalid args `count` for command `set_badge`: invalid type: string \"3\", expected u32"},
      {"set_badge", "count", Json{{"count", nullptr}},
       "invalid args `count` for command `set_badge`: invalid type: null, expected u32"},
      {"set_badge", "count", Json{{"count", 4294967295u}}, "4294967295"},
      {"set_badge", "count", Json{{"count", 0}, {"extra", true}}, "0"},
      // Arguments that are no object have no keys.
      {"set_badge", "count", Json::array({7}),
       "invalid args `count` for command `set_badge`: command set_badge missing required key count"},
      {"set_badge", "count", Json(nullptr),
       "invalid args `count` for command `set_badge`: command set_badge missing required key count"},
      {"open_display", "monitor", Json::object(), "none"},
      {"open_display", "monitor", Json(nullptr), "none"},
      {"open_display", "monitor", Json{{"monitor", nullptr}}, "none"},
      {"open_display", "monitor", Json{{"monitor", "HDMI-1@1920,0"}}, "\"HDMI-1@1920,0\""},
      {"open_display", "monitor", Json{{"monitor", 5}},
       "invalid args `monitor` for command `open_display`: invalid type: integer `5`, expected a string"},
      {"open_display", "monitor", bytes,
       "invalid args `monitor` for command `open_display`: command open_display expected a value for key "
       "monitor but the IPC call used a bytes payload"},
      {"set_settings", "patch", Json{{"patch", nullptr}}, "null"},
      {"set_settings", "patch", Json{{"patch", {{"sound", false}}}}, "{\"sound\":false}"},
      {"set_settings", "patch", Json::object(),
       "invalid args `patch` for command `set_settings`: command set_settings missing required key patch"},
      {"set_autostart", "enabled", Json{{"enabled", true}}, "true"},
      {"set_autostart", "enabled", Json{{"enabled", "yes"}},
       "invalid args `enabled` for command `set_autostart`: invalid type: string \"yes\", expected a boolean"},
      {"set_autostart", "enabled", Json{{"enabled", 1}},
       "invalid args `enabled` for command `set_autostart`: invalid type: integer `1`, expected a boolean"},
      {"notify", "input", bytes,
       "invalid args `input` for command `notify`: command notify expected a value for key input but the IPC "
       "call used a bytes payload"},
      {"callerid_test", "number", Json{{"number", "09121234567"}}, "\"09121234567\""},
      {"callerid_test", "number", Json{{"number", 9121234567}},
       "invalid args `number` for command `callerid_test`: invalid type: integer `9121234567`, expected a string"},
      // Keys are matched exactly.
      {"callerid_test", "number", Json{{"Number", "1"}},
       "invalid args `number` for command `callerid_test`: command callerid_test missing required key number"},
  };
  testing::CommandFixture fixture;
  for (const auto& c : cases) {
    // Each call gets its own Outcome, as the fixture requires one per call.
    auto call = fixture.call(c.command, c.body, std::make_shared<testing::CommandFixture::Outcome>());
    EXPECT_EQ(read_as(c.command, c.key, call), c.expected) << c.command << " " << c.key;
  }
}

// A small record to show decoding a caller's own type through command_argument.
struct Greeting {
  std::string title;
  bool loud = false;
};

Result<Greeting> decode_greeting(const Json& value) {
  // Static, so the field table is built once; only title is marked WhenAbsent::MissingField.
  static const RecordField<Greeting> fields[] = {
      plain_field("title", &Greeting::title, &decode_string, WhenAbsent::MissingField),
      plain_field("loud", &Greeting::loud, &decode_bool),
  };
  // This name is what wrong-type errors print, as "expected struct Greeting".
  return decode_record<Greeting>(value, "struct Greeting", fields);
}

// The record decoder's causes carry the same prefix as the built-in readers.
TEST(CommandArgs, RecordsAreDecodedWithTheirOwnDecoder) {
  testing::CommandFixture fixture;
  auto ok = command_argument(fixture.call("greet", Json{{"input", {{"title", "hi"}, {"loud", true}}}}), "input",
                             &decode_greeting);
  ASSERT_TRUE(ok.has_value());
  EXPECT_EQ(ok->title, "hi");
  EXPECT_TRUE(ok->loud);
  EXPECT_EQ(command_argument(fixture.call("greet", Json{{"input", {{"loud", true}}}}), "input", &decode_greeting)
                .error(),
            "invalid args `input` for command `greet`: missing field `title`");
  EXPECT_EQ(command_argument(fixture.call("greet", Json{{"input", "hi"}}), "input", &decode_greeting).error(),
            "invalid args `input` for command `greet`: invalid type: string \"hi\", expected struct Greeting");
}

// The handle is the fixture's app even with a bytes body, because no argument is read.
TEST(CommandArgs, TheApplicationHandleIsTheCallers) {
  testing::CommandFixture fixture;
  auto call = fixture.call("app_info", std::vector<std::uint8_t>{9},
                           std::make_shared<testing::CommandFixture::Outcome>());
  EXPECT_EQ(command_app_handle(call), fixture.app);
}

}  // namespace
}  // namespace zarnu
