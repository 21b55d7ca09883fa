/*
 * Checks the get_settings and set_settings commands through the real dispatcher, against a
 * settings store loaded from a fresh temporary folder. Each test first puts the loaded settings in
 * the app state, then sends a body that is either JSON or a byte payload. It compares the reply's
 * ok flag and JSON text with exact strings. Reads must leave the folder untouched, while an
 * accepted patch changes what later reads answer and also writes the file in pretty form.
 */
#include <gtest/gtest.h>

#include "app/commands/dispatch_command.hpp"
#include "settings/settings_codec.hpp"
#include "settings/settings_store.hpp"
#include "support/command_fixture.hpp"
#include "support/log_capture.hpp"
#include "support/temp_folder.hpp"

namespace zarnu {
namespace {

using Body = std::variant<Json, std::vector<std::uint8_t>>;

class SettingsCommands : public ::testing::Test {
 protected:
  // The settings file does not exist yet, so the store starts from default Settings, and the first
  // test expects that loading does not create the file.
  void SetUp() override { fixture.app->state().manage(load_settings_from(folder.path() / "settings.json")); }

  // Fails the test if the dispatcher rejects the command name or if the reply was not yet set when
  // dispatch returned, so get() never blocks on a later answer.
  CommandReply dispatch(const std::string& name, Body body) {
    auto outcome = std::make_shared<testing::CommandFixture::Outcome>();
    EXPECT_TRUE(dispatch_command(fixture.call(name, std::move(body), outcome))) << name;
    EXPECT_TRUE(outcome->ready()) << name << " answered inside the call";
    return outcome->future.get();
  }

  testing::TempFolder folder;
  testing::CommandFixture fixture;
};

TEST_F(SettingsCommands, GetSettingsAnswersTheRecordWhateverTheArguments) {
  const Body bodies[] = {Json::object(), Json{{"x", 1}}, Json::array({1}), Json(nullptr),
                         std::vector<std::uint8_t>{1}};
  for (const auto& body : bodies) {
    CommandReply reply = dispatch("get_settings", body);
    EXPECT_TRUE(reply.ok);
    EXPECT_EQ(reply.json, settings_reply_text(Settings{}));
  }
  // Neither the load nor any of the five reads wrote the file.
  EXPECT_FALSE(std::filesystem::exists(folder.path() / "settings.json"));
}

TEST_F(SettingsCommands, SetSettingsAnswersTheNewRecordOrTheErrorText) {
  struct Case {
    Body body;
    bool ok;
    std::string json;
  };
  Settings quiet;
  quiet.sound = false;
  quiet.caller_id.bring_to_front = false;
  // Each error reply is JSON-encoded text, hence dump() of a string; only the last case is
  // accepted, so it is the only change the store should keep.
  const Case cases[] = {
      {Json::object(), false,
       Json("invalid args `patch` for command `set_settings`: command set_settings missing required key patch").dump()},
      {std::vector<std::uint8_t>{1}, false,
       Json("invalid args `patch` for command `set_settings`: command set_settings expected a value for key patch "
            "but the IPC call used a bytes payload")
           .dump()},
      {Json{{"patch", nullptr}}, false,
       Json("invalid settings: invalid type: null, expected struct Settings").dump()},
      {Json{{"patch", Json{{"callerId", Json{{"httpPort", 65536}}}}}}, false,
       Json("invalid settings: invalid value: integer `65536`, expected u16").dump()},
      {Json{{"patch", Json{{"sound", false}, {"callerId", Json{{"bringToFront", false}}}}}}, true,
       settings_reply_text(quiet)},
  };
  for (const auto& c : cases) {
    testing::LogCapture log;
    CommandReply reply = dispatch("set_settings", c.body);
    EXPECT_EQ(reply.ok, c.ok) << reply.json;
    EXPECT_EQ(reply.json, c.json);
  }
  // The rejected patches left nothing behind: the stored record is exactly the one accepted patch
  // applied to the defaults.
  EXPECT_EQ(dispatch("get_settings", Json::object()).json, settings_reply_text(quiet));
  std::string file;
  // The file on disk must match the pretty writer's output byte for byte.
  write_settings_pretty(quiet, file);
  EXPECT_EQ(testing::read_file(folder.path() / "settings.json"), file);
}

}  // namespace
}  // namespace zarnu
