#pragma once
#include "platform/app.hpp"

namespace zarnu {

// Brings window "main" forward: show, unminimise, focus, in this order, each
// step's error ignored. Nothing happens when the window does not exist.
void focus_main_window(const AppHandle& app);

// The body of the command `show_main`.
void show_main(const AppHandle& app);

}  // namespace zarnu
