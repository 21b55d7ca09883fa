#pragma once
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/commands/dispatch_command.hpp"
#include "settings/settings_store.hpp"
#include "support/command_fixture.hpp"

namespace zarnu::testing {

inline Monitor monitor(std::optional<std::string> name, std::int32_t x, std::int32_t y, std::uint32_t width = 1920,
                       std::uint32_t height = 1080, double scale = 1.0) {
  return Monitor{std::move(name), {x, y}, {width, height}, scale};
}

// An application over the fake with a main window, monitors and settings.
struct DisplayFixture : CommandFixture {
  DisplayFixture() {
    WindowParams main;
    main.label = "main";
    EXPECT_TRUE(platform->create_window(main));
    platform->calls.clear();
  }

  void set_monitors(std::vector<Monitor> monitors, std::optional<std::size_t> primary) {
    platform->monitors = std::move(monitors);
    platform->primary_index = primary;
  }

  void set_monitor_setting(std::optional<std::string> key) {
    Settings settings;
    settings.display.monitor = std::move(key);
    app->state().manage(std::make_shared<SettingsStore>(std::nullopt, std::move(settings)));
  }

  // Dispatches on the main thread and returns the answer, which comes inside the call.
  CommandReply dispatch(const std::string& name, Json args = Json::object()) {
    auto outcome = std::make_shared<Outcome>();
    EXPECT_TRUE(dispatch_command(call(name, std::move(args), outcome))) << name;
    EXPECT_TRUE(outcome->ready()) << name;
    return outcome->future.get();
  }

  const FakePlatform::FakeWindow* display_window() {
    auto it = platform->windows.find("display");
    return it == platform->windows.end() ? nullptr : &it->second;
  }
};

// The answer as the page reads it: the value, or the error text as a string.
inline Json reply_value(const CommandReply& reply) { return Json::parse(reply.json); }

}  // namespace zarnu::testing
