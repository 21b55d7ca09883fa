#pragma once
#include <gtk/gtk.h>

#include "base/image.hpp"
#include "base/result.hpp"

namespace zarnu::gtk {

// The desktop's stand-in for a taskbar overlay: `dot` drawn over the
// bottom-right quarter of each of the window's plain icons (its own, else the
// default ones, else a transparent 32 x 32 square), set as the window's own
// icons. The plain icons stay with the window until the overlay is removed.
Status set_icon_overlay(GtkWindow* window, const RgbaImage& dot);

// Puts the plain icons back; nothing happens without an overlay.
void remove_icon_overlay(GtkWindow* window);

}  // namespace zarnu::gtk
