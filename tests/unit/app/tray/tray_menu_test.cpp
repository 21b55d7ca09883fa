/*
 * Tests the tray icon built by create_tray: its tooltip, image and menu, and what its click and
 * menu handlers do to the main window, the event loop and the second display. The fixture creates
 * a hidden, minimized main window before the tray, so every handler has something to bring
 * forward. It then clears the recorded calls so each test sees only its own.
 */
#include "app/tray/tray_menu.hpp"

#include <gtest/gtest.h>

#include "manifest/app_context.hpp"
#include "app/setup/main_window.hpp"
#include "platform/fake/fake_platform.hpp"
#include "settings/settings_store.hpp"
#include "support/log_capture.hpp"

namespace zarnu {
namespace {

using testing::FakePlatform;

class TrayMenu : public ::testing::Test {
 protected:
  TrayMenu() {
    auto context = std::make_shared<AppContext>();
    context->config = app_config();
    app = std::make_shared<App>(platform, context, std::vector<std::string>{"zarnu-tiv"});
    // Only the label and visibility are set; every other field keeps the WindowParams default.
    WindowParams main;
    main.label = "main";
    main.visible = false;
    EXPECT_TRUE(platform->create_window(main));
    platform->windows.at("main").minimized = true;
    EXPECT_TRUE(create_tray(app));
    platform->calls.clear();
  }
  const TrayParams& tray() { return platform->trays.at("main"); }

  std::shared_ptr<FakePlatform> platform = std::make_shared<FakePlatform>();
  AppHandle app;
};

TEST_F(TrayMenu, IconCarriesTheTitleTheImageAndTheMenuInOrder) {
  EXPECT_EQ(tray().tooltip, kMainWindowTitle);
  EXPECT_EQ(tray().icon.width, 32u);
  EXPECT_EQ(tray().icon.height, 32u);
  // Four bytes per pixel over 32 by 32 pixels, which is 4096 bytes.
  EXPECT_EQ(tray().icon.pixels.size(), 32u * 32u * 4u);
  // A left click does not open the menu; it runs on_left_click_released instead.
  EXPECT_FALSE(tray().menu_on_left_click);
  std::vector<std::pair<std::string, std::string>> menu;
  for (const auto& item : tray().menu) menu.emplace_back(item.id, item.text);
  EXPECT_EQ(menu, (std::vector<std::pair<std::string, std::string>>{
                      {"open", "باز کردن زارنو"}, {"display", "صفحهٔ دوم"}, {"", ""}, {"quit", "خروج از زارنو"}}));
}

TEST_F(TrayMenu, LeftButtonReleaseAndOpenBringTheMainWindowForward) {
  tray().on_left_click_released();
  // The window is shown, then unminimized, then focused, undoing the fixture's hidden and
  // minimized start in that order.
  EXPECT_EQ(platform->calls, (std::vector<std::string>{"show main", "unminimize main", "focus main"}));
  const auto& main = platform->windows.at("main");
  EXPECT_TRUE(main.visible && main.focused && !main.minimized);

  ASSERT_TRUE(platform->hide_window("main"));
  tray().on_menu_item("open");
  EXPECT_TRUE(platform->windows.at("main").visible);
}

TEST_F(TrayMenu, QuitEndsTheLoopWithZeroAndOtherIdsDoNothing) {
  tray().on_menu_item("nothing");
  tray().on_menu_item("");
  // exit_code stays empty, and unknown ids make no platform call.
  EXPECT_FALSE(platform->exit_code);
  EXPECT_TRUE(platform->calls.empty());
  tray().on_menu_item("quit");
  // Quit asks the loop to end with code 0.
  EXPECT_EQ(platform->exit_code, 0);
}

TEST_F(TrayMenu, AFailingSecondDisplayWritesOneWarning) {
  testing::LogCapture log;
  tray().on_menu_item("display");  // no monitors
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[zarnu_desktop_lib][WARN] second screen: هیچ صفحهای پیدا نشد"), std::string::npos);
  // The failure is only logged: no notification is shown and no display window is made.
  EXPECT_TRUE(platform->notifications.empty());
  EXPECT_FALSE(platform->has_window("display"));
}

TEST_F(TrayMenu, DisplayOpensTheSecondDisplayOnTheMonitorSetting) {
  // Two monitors side by side, with index 0 as the primary.
  platform->monitors = {Monitor{"P", {0, 0}, {1920, 1080}, 1.0}, Monitor{"S", {1920, 0}, {1920, 1080}, 1.0}};
  platform->primary_index = 0;
  Settings settings;
  settings.display.monitor = "P@0,0";  // the primary: only the setting puts it there
  // A store with no file path that holds these settings.
  app->state().manage(std::make_shared<SettingsStore>(std::nullopt, settings));
  tray().on_menu_item("display");
  ASSERT_TRUE(platform->has_window("display"));
  const auto& display = platform->windows.at("display");
  // An x of 0 shows the window went to the configured primary, not to the second monitor at 1920.
  EXPECT_DOUBLE_EQ(display.params.logical_position->x, 0.0);
  EXPECT_TRUE(display.fullscreen);
  EXPECT_NE(display.params.user_agent.find(" ZarnuDesktop/"), std::string::npos);
}

TEST_F(TrayMenu, HandlersOutlivingTheApplicationDoNothing) {
  // A copy of the params keeps the handlers after the app is released; they are expected to find
  // the app gone and do nothing.
  auto params = tray();
  app.reset();
  params.on_left_click_released();
  params.on_menu_item("quit");
  EXPECT_FALSE(platform->exit_code);
  EXPECT_TRUE(platform->calls.empty());
}

}  // namespace
}  // namespace zarnu
