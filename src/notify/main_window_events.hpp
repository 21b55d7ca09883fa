#pragma once
#include <string_view>

#include "platform/app.hpp"

namespace zarnu {

// The window event hook of window "main", attached by the set-up step. Runs on
// the main thread. Closing the window only hides it: the process, its icon
// and its menu stay, and they bring the window back.
void on_main_window_event(const AppHandle& app, WindowEvent event);

}  // namespace zarnu
