#include "app/tray/tray_menu.hpp"

#include "platform/focus_main.hpp"
#include "manifest/embedded_icons.hpp"
#include "identity/user_agent.hpp"
#include "base/log.hpp"
#include "app/setup/main_window.hpp"
#include "settings/settings_store.hpp"

namespace zarnu {

namespace {

constexpr std::string_view kOpenText = "باز کردن زارنو";
constexpr std::string_view kDisplayText = "صفحهٔ دوم";
constexpr std::string_view kQuitText = "خروج از زارنو";

// Stands where open_display_window is called until the second display exists.
Status open_display_window(const AppHandle&, const std::string&, const std::optional<std::string>&) {
  return std::unexpected(std::string("the second display is not available"));
}

void open_second_display(const AppHandle& app) {
  std::optional<std::string> monitor = settings_snapshot(app).display.monitor;
  const std::string& agent = user_agent(app);
  if (auto opened = open_display_window(app, agent, monitor); !opened) {
    log_message(LogLevel::Warn, kLogLib, "second screen: " + opened.error());
  }
}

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
    open_second_display(app);
  } else if (item_id == kTrayQuitItem) {
    app->platform().exit(0);
  }
}

void handle_tray_icon_event(const AppHandle& app) { focus_main_window(app); }

}  // namespace zarnu
