/*
 * Validates RGBA images and wraps them as GdkPixbuf objects with an alpha channel, 8 bits per
 * sample.
 */
#include "platform/linux/tray/rgba_pixbuf.hpp"


namespace zarnu::gtk_tray {

Status check_rgba_image(const RgbaImage& image) {
  constexpr std::uint32_t kMaxSide = 4096;
  // Sides must lie between 1 and 4096, with exactly four bytes per pixel and no row padding; a 2x2
  // image needs 16 bytes.
  if (image.width == 0 || image.height == 0 || image.width > kMaxSide || image.height > kMaxSide ||
      image.pixels.size() != std::size_t{image.width} * image.height * 4) {
    return std::unexpected(std::string("the tray icon image is malformed"));
  }
  return {};
}

Result<GObjectPtr<GdkPixbuf>> rgba_pixbuf(const RgbaImage& image) {
  if (auto valid = check_rgba_image(image); !valid) return std::unexpected(valid.error());
  // Copies the pixels, so the pixbuf does not depend on `image` staying alive.
  GBytes* bytes = g_bytes_new(image.pixels.data(), image.pixels.size());
  GObjectPtr<GdkPixbuf> pixbuf(gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8,
                                                        static_cast<int>(image.width),
                                                        static_cast<int>(image.height),
                                                        static_cast<int>(image.width * 4)));
  // Drops the local reference; the pixbuf holds its own reference to the bytes.
  g_bytes_unref(bytes);
  if (!pixbuf) return std::unexpected(std::string("cannot make the tray icon image"));
  return pixbuf;
}

}  // namespace zarnu::gtk_tray
