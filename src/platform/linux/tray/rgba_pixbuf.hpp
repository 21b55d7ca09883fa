#pragma once
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <expected>
#include <string>

#include "base/result.hpp"
#include "platform/platform.hpp"
#include "platform/linux/tray/gio_handles.hpp"

namespace zarnu::gtk_tray {

// Fails for an image whose pixel count does not match its size.
Status check_rgba_image(const RgbaImage& image);

Result<GObjectPtr<GdkPixbuf>> rgba_pixbuf(const RgbaImage& image);

}  // namespace zarnu::gtk_tray
