#pragma once
#include <string_view>

#include "base/result.hpp"
#include "platform/app.hpp"
#include "platform/platform.hpp"
#include "platform/window_labels.hpp"

namespace zarnu {

inline constexpr std::string_view kTrayOpenItem = "open";
inline constexpr std::string_view kTrayDisplayItem = "display";
inline constexpr std::string_view kTrayQuitItem = "quit";

// The icon with its image, the product title as tooltip, the menu "open",
// "display", a separator and "quit", no menu on a left click, and the two
// handlers below. The handlers hold the application weakly: the platform that
// keeps them belongs to the application.
TrayParams tray_params(const AppHandle& app);

// Builds the icon; the error goes back to the set-up step.
Status create_tray(const AppHandle& app);

// A choice in the icon's menu, by item id; unknown ids do nothing.
void handle_tray_menu_event(const AppHandle& app, std::string_view item_id);

// The left button came up over the icon (the platform reports no other icon
// event): the main window comes forward.
void handle_tray_icon_event(const AppHandle& app);

}  // namespace zarnu
