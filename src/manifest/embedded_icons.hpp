#pragma once
#include <cstdint>
#include <span>

#include "platform/platform.hpp"

namespace zarnu {

// icons/icon.ico as compiled into the program.
std::span<const std::uint8_t> embedded_window_icon_file();

// The notification-area icon (icons/tray-32x32.png), 32 x 32 RGBA.
RgbaImage tray_icon_image();

}  // namespace zarnu
