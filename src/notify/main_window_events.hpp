#pragma once
#include <string_view>

#include "platform/app.hpp"

namespace zarnu {

inline constexpr std::string_view kNotificationClickEvent = "notification-click";

// The window event hook of window "main", attached by the set-up step. Runs on
// the main thread. Closing the window only hides it: the process, its icon
// and its menu stay, and they bring the window back. The first focus within
// kClickThroughWindow of a notification with a URL sends the page
// "notification-click" with {"url": the URL}.
void on_main_window_event(const AppHandle& app, WindowEvent event);

}  // namespace zarnu
