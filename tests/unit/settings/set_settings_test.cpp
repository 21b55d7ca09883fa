/*
 * Tests set_settings, which merges a JSON patch into the app's settings, decodes the result,
 * writes it to the settings file and replies with the new record. It logs the patch's top-level
 * keys even when the patch is refused, and calls the given restart function with the new caller-id
 * section only when that section comes out different. The SetSettings fixture writes a settings
 * file into a temp folder, builds an App on a FakePlatform and registers the settings loaded from
 * that file in the app's state. MergeJson tests the merge rule on its own.
 */
#include "settings/settings_commands.hpp"

#include <gtest/gtest.h>

#include "platform/fake/fake_platform.hpp"
#include "settings/merge_json.hpp"
#include "settings/settings_codec.hpp"
#include "settings/settings_store.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"

namespace zarnu {
namespace {

using testing::LogCapture;
using testing::read_file;
using testing::TempFolder;

class SetSettings : public ::testing::Test {
 protected:
  void SetUp() override { start(Settings{}); }

  // Writes the file before loading it, so each run reads the same starting record from disk;
  // calling start again replaces app with a fresh one.
  void start(const Settings& initial) {
    std::string text;
    write_settings_pretty(initial, text);
    testing::write_file(file(), text);
    app = std::make_shared<App>(std::make_shared<testing::FakePlatform>(), nullptr, std::vector<std::string>{});
    app->state().manage(load_settings_from(file()));
  }

  std::filesystem::path file() const { return folder.path() / "settings.json"; }

  // The callback records each caller-id section it is handed instead of restarting anything.
  Result<Json> patch(std::string_view json) {
    return set_settings(app, Json::parse(json), [this](const AppHandle&, CallerIdSettings section) {
      restarts.push_back(std::move(section));
    });
  }

  TempFolder folder;
  AppHandle app;
  std::vector<CallerIdSettings> restarts;
};

// Returns default settings with one change applied, used to state each case's expected record.
Settings with(auto change) {
  Settings settings;
  change(settings);
  return settings;
}

TEST_F(SetSettings, PatchTable) {
  struct Case {
    std::string_view patch;
    std::string_view logged_keys;
    Result<Settings> result;
    bool restarts_caller_id;
  };
  // The logged keys are the patch's top-level keys in byte order (so "Alpha" sorts before
  // "printer"), unknown keys included. A non-object patch replaces the whole record before
  // decoding, so "[]" reads as defaults and "[false]" sets sound by position. "source":"off"
  // leaves the section equal to the default, so nothing restarts.
  const Case cases[] = {
      {R"({"sound":false})", "sound", with([](Settings& s) { s.sound = false; }), false},
      {R"({"sound":false,"callerId":{"source":"http"}})", "callerId,sound",
       with([](Settings& s) {
         s.sound = false;
         s.caller_id.source = "http";
       }),
       true},
      {R"({"callerId":{"bringToFront":false}})", "callerId",
       with([](Settings& s) { s.caller_id.bring_to_front = false; }), true},
      {R"({"callerId":{"source":"off"}})", "callerId", Settings{}, false},
      {"{}", "", Settings{}, false},
      {R"({"zeta":1,"Alpha":2,"printer":{"paperMm":58,"x":1}})", "Alpha,printer,zeta",
       with([](Settings& s) { s.printer.paper_mm = 58; }), false},
      {R"({"display":{"monitor":"DP-1@0,0"},"printer":{"name":"چاپگر"}})", "display,printer",
       with([](Settings& s) {
         s.display.monitor = "DP-1@0,0";
         s.printer.name = "چاپگر";
       }),
       false},
      // A key cannot break the log line.
      {R"({"a\nb\u001b[2J":1,"sound":false})", "a\\nb\\u{1b}[2J,sound", with([](Settings& s) { s.sound = false; }),
       false},
      {"[]", "", Settings{}, false},
      {"[false]", "", with([](Settings& s) { s.sound = false; }), false},
      {"null", "", std::unexpected("invalid settings: invalid type: null, expected struct Settings"), false},
      {"true", "", std::unexpected("invalid settings: invalid type: boolean `true`, expected struct Settings"),
       false},
      {R"("x")", "", std::unexpected("invalid settings: invalid type: string \"x\", expected struct Settings"),
       false},
      {R"({"sound":null})", "sound",
       std::unexpected("invalid settings: invalid type: null, expected a boolean"), false},
      {R"({"callerId":null})", "callerId",
       std::unexpected("invalid settings: invalid type: null, expected struct CallerIdSettings"), false},
      {R"({"callerId":{"httpPort":65536}})", "callerId",
       std::unexpected("invalid settings: invalid value: integer `65536`, expected u16"), false},
      {R"({"callerId":{"baudRate":-1},"sound":false})", "callerId,sound",
       std::unexpected("invalid settings: invalid value: integer `-1`, expected u32"), false},
      {R"({"printer":[null,80,false,true]})", "printer",
       std::unexpected("invalid settings: invalid length 4, expected fewer elements in array"), false},
  };
  // Each case starts from default settings and saves the file's text first, so a refused patch can
  // be shown to leave both the file and the record untouched.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.patch);
    start(Settings{});
    restarts.clear();
    const std::string before = read_file(file());
    LogCapture log;

    auto reply = patch(c.patch);

    // Exactly one info line per call, made before the outcome is known.
    EXPECT_EQ(log.count("zarnu_desktop_lib", "INFO", "settings changed: " + std::string(c.logged_keys)), 1u);
    if (c.result) {
      ASSERT_TRUE(reply.has_value()) << reply.error();
      EXPECT_EQ(reply->dump(), settings_reply_text(*c.result));
      EXPECT_EQ(settings_snapshot(app), *c.result);
      std::string expected_file;
      write_settings_pretty(*c.result, expected_file);
      EXPECT_EQ(read_file(file()), expected_file);
    } else {
      EXPECT_EQ(reply, std::unexpected(c.result.error()));
      EXPECT_EQ(settings_snapshot(app), Settings{});
      EXPECT_EQ(read_file(file()), before);
    }
    // A refused patch never restarts caller id, even when it touches that section.
    ASSERT_EQ(restarts.size(), c.restarts_caller_id ? 1u : 0u);
    if (c.restarts_caller_id) {
      EXPECT_EQ(restarts[0], c.result->caller_id);
    }
  }
}

TEST_F(SetSettings, NullPortWhileSerialRestartsWithTheClearedPort) {
  Settings serial;
  serial.caller_id.source = "serial";
  serial.caller_id.serial_port = "/dev/ttyUSB0";
  start(serial);

  // A null in the patch clears serialPort instead of being ignored, and because source stays
  // serial the changed section is passed to the restart with the port cleared.
  auto reply = patch(R"({"callerId":{"serialPort":null}})");

  ASSERT_TRUE(reply.has_value());
  EXPECT_EQ((*reply)["callerId"]["serialPort"], nullptr);
  ASSERT_EQ(restarts.size(), 1u);
  EXPECT_EQ(restarts[0].source, "serial");
  EXPECT_EQ(restarts[0].serial_port, std::nullopt);
}

TEST_F(SetSettings, ChangesAccumulateAndGetSettingsFollows) {
  // Patches that touch different printer fields both remain, because the second one merges into
  // the first one's result.
  ASSERT_TRUE(patch(R"({"printer":{"autoPrint":true,"paperMm":0}})").has_value());
  ASSERT_TRUE(patch(R"({"printer":{"name":"p"}})").has_value());
  const std::string expected =
      R"({"sound":true,"callerId":{"source":"off","serialPort":null,"baudRate":9600,"httpPort":47115,)"
      R"("bringToFront":true},"printer":{"name":"p","paperMm":0,"autoPrint":true},)"
      R"("display":{"monitor":null,"openOnStart":false}})";
  EXPECT_EQ(get_settings(app).dump(), expected);
  // A fresh load of the written file gives the same record.
  EXPECT_EQ(load_settings_from(file())->snapshot(), settings_snapshot(app));
}

// Objects merge key by key and recursively, while any other patch value, null and arrays included,
// replaces the target outright. A null member is stored as null, not used to delete the key, and
// an empty object changes nothing.
TEST(MergeJson, MergesObjectsAndReplacesEverythingElse) {
  struct Case {
    std::string_view target, patch, merged;
  };
  const Case cases[] = {
      {R"({"a":{"b":1,"c":2},"d":3})", R"({"a":{"c":9,"e":[1]},"f":null})", R"({"a":{"b":1,"c":9,"e":[1]},"d":3,"f":null})"},
      {R"({"a":{"b":1}})", R"({"a":null})", R"({"a":null})"},
      {R"({"a":[1,2,3]})", R"({"a":[4]})", R"({"a":[4]})"},
      {R"({"a":1})", R"({"a":{"b":2}})", R"({"a":{"b":2}})"},
      {R"({"a":1})", "[1]", "[1]"},
      {R"({"a":1})", "null", "null"},
      {"[1]", R"({"a":1})", R"({"a":1})"},
      {R"({"a":1})", "{}", R"({"a":1})"},
  };
  for (const auto& c : cases) {
    Json target = Json::parse(c.target);
    merge_json(target, Json::parse(c.patch));
    EXPECT_EQ(target.dump(), c.merged) << c.target << " + " << c.patch;
  }
}

}  // namespace
}  // namespace zarnu
