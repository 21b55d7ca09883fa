/*
 * Builds the tray icon and routes its input. tray_params ties the menu choices and the left-button
 * release to the two handlers through a weak pointer, so a click after the app has gone does
 * nothing. create_tray hands those parameters to the platform and returns its status.
 */
#include "app/tray/tray_menu.hpp"

#include "platform/focus_main.hpp"
#include "manifest/embedded_icons.hpp"
#include "identity/user_agent.hpp"
#include "base/log.hpp"
#include "app/setup/main_window.hpp"
#include "display/display_window.hpp"

namespace zarnu {

namespace {

// These are the visible labels. Each pairs, by position in the menu below, with an item id.
constexpr std::string_view kOpenText = "باز کردن زارنو";
constexpr std::string_view kDisplayText = "صفحهٔ دوم";
constexpr std::string_view kQuitText = "خروج از زارنو";

}  // namespace

TrayParams tray_params(const AppHandle& app) {
  TrayParams params;
  params.id = std::string(kTrayIconId);
  params.icon = tray_icon_image();
  params.tooltip = std::string(kMainWindowTitle);
  params.menu = {{std::string(kTrayOpenItem), std::string(kOpenText)},
               {std::string(kTrayDisplayItem), std::string(kDisplayText)},
               {"", ""},
               {std::string(kTrayQuitItem), std::string(kQuitText)}};
  // A left click does not open the menu, so it can bring the main window forward instead.
  params.menu_on_left_click = false;
  std::weak_ptr<App> weak = app;
  params.on_menu_item = [weak](std::string_view item_id) {
    if (auto app = weak.lock()) handle_tray_menu_event(app, item_id);
  };
  params.on_left_click_released = [weak] {
    if (auto app = weak.lock()) handle_tray_icon_event(app);
  };
  return params;
}

Status create_tray(const AppHandle& app) { return app->platform().create_tray_icon(tray_params(app)); }

void handle_tray_menu_event(const AppHandle& app, std::string_view item_id) {
  if (item_id == kTrayOpenItem) {
    focus_main_window(app);
  } else if (item_id == kTrayDisplayItem) {
    display::open_display_on_setting(app, user_agent(app));
  } else if (item_id == kTrayQuitItem) {
    // Asks the platform to end with exit code 0.
    app->platform().exit(0);
  }
}

void handle_tray_icon_event(const AppHandle& app) { focus_main_window(app); }

}  // namespace zarnu
