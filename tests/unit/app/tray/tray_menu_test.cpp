#include "app/tray/tray_menu.hpp"

#include <gtest/gtest.h>

#include "manifest/app_context.hpp"
#include "app/setup/main_window.hpp"
#include "platform/fake/fake_platform.hpp"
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
  EXPECT_EQ(tray().icon.pixels.size(), 32u * 32u * 4u);
  EXPECT_FALSE(tray().menu_on_left_click);
  std::vector<std::pair<std::string, std::string>> menu;
  for (const auto& item : tray().menu) menu.emplace_back(item.id, item.text);
  EXPECT_EQ(menu, (std::vector<std::pair<std::string, std::string>>{
                      {"open", "باز کردن زارنو"}, {"display", "صفحهٔ دوم"}, {"", ""}, {"quit", "خروج از زارنو"}}));
}

TEST_F(TrayMenu, LeftButtonReleaseAndOpenBringTheMainWindowForward) {
  tray().on_left_click_released();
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
  EXPECT_FALSE(platform->exit_code);
  EXPECT_TRUE(platform->calls.empty());
  tray().on_menu_item("quit");
  EXPECT_EQ(platform->exit_code, 0);
}

TEST_F(TrayMenu, AFailingSecondDisplayWritesOneWarning) {
  testing::LogCapture log;
  tray().on_menu_item("display");
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[zarnu_desktop_lib][WARN] second screen: "), std::string::npos);
  EXPECT_TRUE(platform->notifications.empty());
}

TEST_F(TrayMenu, HandlersOutlivingTheApplicationDoNothing) {
  auto params = tray();
  app.reset();
  params.on_left_click_released();
  params.on_menu_item("quit");
  EXPECT_FALSE(platform->exit_code);
  EXPECT_TRUE(platform->calls.empty());
}

}  // namespace
}  // namespace zarnu
