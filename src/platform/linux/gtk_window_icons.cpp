/*
 * Window icon setters of GtkPlatform. The default icon goes to every GTK window through
 * main_.call, and the overlay icon goes to one window found through on_window.
 */
#include "platform/linux/gtk_platform.hpp"
#include "platform/linux/native_window.hpp"
#include "platform/linux/tray/rgba_pixbuf.hpp"
#include "platform/linux/window_icon_overlay.hpp"

namespace zarnu::gtk {

void GtkPlatform::set_default_window_icon(const RgbaImage& icon) {
  (void)main_.call([&icon]() -> Status {
    auto pixbuf = gtk_tray::rgba_pixbuf(icon);
    if (!pixbuf) return std::unexpected(pixbuf.error());
    gtk_window_set_default_icon(pixbuf->get());
    return {};
  });
}

Status GtkPlatform::set_overlay_icon(std::string_view label, const std::optional<RgbaImage>& icon) {
  return on_window(label, [&icon](NativeWindow& window) -> Status {
    // An empty optional removes the overlay.
    if (!icon) {
      remove_icon_overlay(window.window());
      return {};
    }
    return set_icon_overlay(window.window(), *icon);
  });
}

}  // namespace zarnu::gtk
