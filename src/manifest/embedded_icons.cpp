/*
 * Exposes icon data compiled into the program: the .ico file as a span over its bytes, and the
 * tray icon copied into a 32 x 32 RGBA image.
 */
#include "manifest/embedded_icons.hpp"

#include <cstddef>

extern const unsigned char zarnu_icon_ico[];
extern const std::size_t zarnu_icon_ico_size;
extern const unsigned char zarnu_tray_icon_rgba[];
extern const std::size_t zarnu_tray_icon_rgba_size;

namespace zarnu {

std::span<const std::uint8_t> embedded_window_icon_file() {
  return {zarnu_icon_ico, zarnu_icon_ico_size};
}

RgbaImage tray_icon_image() {
  return RgbaImage{32, 32, std::vector<std::uint8_t>(zarnu_tray_icon_rgba,
                                                     zarnu_tray_icon_rgba + zarnu_tray_icon_rgba_size)};
}

}  // namespace zarnu
