#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "base/image.hpp"
#include "platform/app.hpp"

namespace zarnu {

// The colour of the dot, #F26B1D.
inline constexpr std::uint8_t kBadgeRed = 0xF2;
inline constexpr std::uint8_t kBadgeGreen = 0x6B;
inline constexpr std::uint8_t kBadgeBlue = 0x1D;
inline constexpr std::uint32_t kBadgeSide = 16;

// Each ASCII digit becomes the Persian digit of the same value (U+06F0 to
// U+06F9); everything else stays.
std::string persian_digits(std::string_view text);

// The small orange dot of the taskbar button: 16 x 16 RGBA, a disc centred
// between the four middle pixels whose edge fades over one pixel.
RgbaImage badge_dot_image();

// The tray's tooltip for `count` waiting items: the plain product title for
// none, else the title, a middle dot and the count in Persian digits.
std::string badge_tooltip(std::uint32_t count);

// The body of the command `set_badge`: the dot on the main window's taskbar
// button while `count` is above zero, and the count in the tray's tooltip.
// Errors of either are ignored, and a missing window or icon is skipped.
void set_badge(const AppHandle& app, std::uint32_t count);

}  // namespace zarnu
