/*
 * Loads the default window icon from .ico bytes at a requested size, mapping sides of 0 or less to
 * 32, and turns any read failure into a warning record and no icon.
 */
#include "manifest/window_icon.hpp"

#include "manifest/ico_reader.hpp"
#include "base/log.hpp"

namespace zarnu {

std::optional<RgbaImage> load_window_icon(std::span<const std::uint8_t> ico, std::int32_t width,
                                          std::int32_t height) {
  auto side = [](std::int32_t value) { return value <= 0 ? 32u : static_cast<std::uint32_t>(value); };
  auto bitmaps = read_ico(ico, side(width), side(height));
  if (!bitmaps) {
    log_message(LogLevel::Warn, kLogWindowIcon,
                "failed to load the default window icon from the application icon resource: " +
                    bitmaps.error());
    return std::nullopt;
  }
  return icon_to_rgba(std::move(*bitmaps));
}

}  // namespace zarnu
