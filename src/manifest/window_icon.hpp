#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "platform/platform.hpp"

namespace zarnu {

// The framework's own log target for its window-icon records.
inline constexpr std::string_view kLogWindowIcon = "zarnu_desktop::icon";

// The default window icon, decoded from the .ico bytes at the screen's large
// icon size (0 or less means 32). Any failure is logged as a warning and gives
// no icon.
std::optional<RgbaImage> load_window_icon(std::span<const std::uint8_t> ico, std::int32_t width,
                                          std::int32_t height);

}  // namespace zarnu
