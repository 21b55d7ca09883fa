/*
 * Shows a count of waiting items in two places: an orange dot drawn as the main window's taskbar
 * overlay while the count is above zero, and a tray tooltip with the count in Persian digits.
 * set_badge builds both through the helpers here and passes no overlay image when the count is 0.
 */
#include "notify/badge.hpp"

#include <algorithm>
#include <cmath>

#include "base/identity.hpp"
#include "base/log.hpp"
#include "platform/window_labels.hpp"

namespace zarnu {

namespace {

std::uint8_t dot_alpha(std::uint32_t x, std::uint32_t y) {
  const float dx = static_cast<float>(x) - 7.5f;
  const float dy = static_cast<float>(y) - 7.5f;
  // Coverage is 1 within the 7.5 radius and falls off linearly over one pixel at the edge; e.g.
  // pixel (0, 7) lies about 7.52 from the centre and gets alpha 0, while (7, 7) gets 255.
  const float coverage = std::clamp(7.5f - std::sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
  return static_cast<std::uint8_t>(255.0f * coverage);
}

}  // namespace

std::string persian_digits(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      // U+06F0 + d in UTF-8: 0xDB 0xB0 + d.
      out += static_cast<char>(0xDB);
      // For example, '7' becomes the bytes 0xDB 0xB7.
      out += static_cast<char>(0xB0 + (c - '0'));
    } else {
      out += c;
    }
  }
  return out;
}

RgbaImage badge_dot_image() {
  RgbaImage image{kBadgeSide, kBadgeSide, {}};
  image.pixels.reserve(kBadgeSide * kBadgeSide * 4);
  for (std::uint32_t y = 0; y < kBadgeSide; ++y) {
    for (std::uint32_t x = 0; x < kBadgeSide; ++x) {
      image.pixels.insert(image.pixels.end(), {kBadgeRed, kBadgeGreen, kBadgeBlue, dot_alpha(x, y)});
    }
  }
  return image;
}

std::string badge_tooltip(std::uint32_t count) {
  if (count == 0) return std::string(kProductTitle);
  return std::string(kProductTitle) + " · " + persian_digits(std::to_string(count)) + " مورد در انتظار";
}

void set_badge(const AppHandle& app, std::uint32_t count) {
  log_message(LogLevel::Info, kLogLib, "badge " + std::to_string(count));
  Platform& platform = app->platform();
  if (platform.has_window(kMainWindowLabel)) {
    std::optional<RgbaImage> dot;
    if (count > 0) dot = badge_dot_image();
    (void)platform.set_overlay_icon(kMainWindowLabel, dot);
  }
  if (platform.has_tray_icon(kTrayIconId)) (void)platform.set_tray_tooltip(kTrayIconId, badge_tooltip(count));
}

}  // namespace zarnu
