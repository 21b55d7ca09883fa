/*
 * Tests setup_app end to end against a fake platform. It covers loading the settings, creating the
 * main window and attaching its hook, hidden starts, the display start-up worker, and failure when
 * the window cannot be built. Each test points the XDG data, config and state homes at a fresh
 * temporary folder and restores them afterwards, because setup reads per-user files through those
 * variables.
 */
#include "app/setup/setup_app.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <random>

#include "build_config.hpp"
#include "display/display_at_start.hpp"
#include "manifest/app_context.hpp"
#include "platform/fake/fake_platform.hpp"
#include "settings/settings_store.hpp"

namespace zarnu {
namespace {

// set-up reads the per-user folders from the XDG variables; each test gets its own.
class SetupApp : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    // A random suffix keeps repeated or parallel runs from sharing a folder.
    home_ = std::filesystem::temp_directory_path() / ("zarnu-setup-" + std::to_string(random()));
    // settings.json and the start-hidden marker are read from this subfolder of the shared home.
    data_ = home_ / "app.zarnu.tiv.desktop";
    std::filesystem::create_directories(data_);
    for (const char* name : kVariables) {
      if (const char* old = std::getenv(name)) saved_[name] = old;
      setenv(name, home_.c_str(), 1);
    }
    // The URL-scheme registration writes mimeapps.list there.
    if (const char* old = std::getenv("XDG_CONFIG_HOME")) old_config_home_ = old;
    setenv("XDG_CONFIG_HOME", (home_ / "config").c_str(), 1);
    platform_ = std::make_shared<testing::FakePlatform>();
    // Built once per test and shared by every App that app() creates.
    context_ = std::make_shared<const AppContext>(build_app_context({}));
  }
  void TearDown() override {
    for (const char* name : kVariables) {
      if (auto old = saved_.find(name); old != saved_.end())
        setenv(name, old->second.c_str(), 1);
      else
        unsetenv(name);
    }
    if (old_config_home_)
      setenv("XDG_CONFIG_HOME", old_config_home_->c_str(), 1);
    else
      unsetenv("XDG_CONFIG_HOME");
    // Removes the whole tree, including any settings files and markers a test wrote.
    std::filesystem::remove_all(home_);
  }
  // Each call makes a new App on the same platform and context, so a test can run setup more than
  // once.
  AppHandle app(std::vector<std::string> args) { return std::make_shared<App>(platform_, context_, std::move(args)); }

  std::filesystem::path home_;
  std::filesystem::path data_;
  static constexpr const char* kVariables[] = {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME"};
  std::map<std::string, std::string> saved_;
  std::optional<std::string> old_config_home_;
  std::shared_ptr<testing::FakePlatform> platform_;
  std::shared_ptr<const AppContext> context_;
};

TEST_F(SetupApp, BuildsTheMainWindowAndRegistersTheSettings) {
  std::ofstream(data_ / "settings.json") << "{ not json";  // unreadable settings: defaults
  auto handle = app({"zarnu-tiv"});
  ASSERT_TRUE(setup_app(handle));
  ASSERT_TRUE(handle->state().try_get<SettingsStore>());
  EXPECT_EQ(settings_snapshot(handle).caller_id.source, "off");

  ASSERT_TRUE(platform_->has_window("main"));
  const auto& main = platform_->windows.at("main");
  EXPECT_TRUE(main.visible);
  EXPECT_EQ(main.params.url, "index.html");
  // The page global carries the build's panel URL exactly as page_global_script formats it.
  EXPECT_EQ(main.params.init_script, "window.__ZARNU_TARGET__ = \"" + std::string(build::panel_url) + "\";");
  // Only the ZarnuDesktop/ marker is required; the rest of the agent string is not fixed here.
  EXPECT_NE(main.params.user_agent.find(" ZarnuDesktop/"), std::string::npos);

  // The hook is attached: a close hides the window and keeps it.
  EXPECT_TRUE(platform_->send_window_event("main", WindowEvent::CloseRequested));
  EXPECT_FALSE(platform_->windows.at("main").visible);
}

TEST_F(SetupApp, HiddenStartByMarkerOrArgument) {
  // The marker alone hides this start, and setup deletes it.
  std::ofstream(data_ / "start-hidden").put('1');
  ASSERT_TRUE(setup_app(app({"zarnu-tiv"})));
  EXPECT_FALSE(platform_->windows.at("main").visible);
  EXPECT_FALSE(std::filesystem::exists(data_ / "start-hidden"));

  // Clearing the fake's windows lets setup create main again for the second run.
  platform_->windows.clear();
  ASSERT_TRUE(setup_app(app({"zarnu-tiv", "--hidden"})));
  EXPECT_FALSE(platform_->windows.at("main").visible);
}

TEST_F(SetupApp, StartsTheDisplaysStartUpThreadOnlyWhenOpenOnStartIsOn) {
  auto plain = app({"zarnu-tiv"});
  ASSERT_TRUE(setup_app(plain));
  // With default settings no DisplayAtStart is stored.
  EXPECT_FALSE(plain->state().try_get<display::DisplayAtStart>());

  auto handle = app({"zarnu-tiv", "--hidden"});
  // Written after the first App was set up but before the second setup, which reads it.
  std::ofstream(data_ / "settings.json") << R"({"display": {"openOnStart": true}})";
  platform_->windows.clear();
  ASSERT_TRUE(setup_app(handle));
  auto owner = handle->state().try_get<display::DisplayAtStart>();
  ASSERT_TRUE(owner) << "even on a hidden start";
  EXPECT_TRUE(owner->worker.running()) << "waiting its three seconds";
  // The display window does not exist yet, because the worker is still inside its wait.
  EXPECT_FALSE(platform_->has_window("display"));
  // The application going stops the wait and joins the thread.
}

TEST_F(SetupApp, AWindowThatCannotBeBuiltFailsSetUp) {
  // The fake's creation error text comes back unchanged as setup's error.
  platform_->fail_create_window = "no display";
  auto result = setup_app(app({"zarnu-tiv"}));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "no display");
}

}  // namespace
}  // namespace zarnu
