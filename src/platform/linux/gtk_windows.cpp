/*
 * Window operations of GtkPlatform, keyed by label in windows_, which owns each NativeWindow.
 * Methods that return facts call main_.call themselves, and the others pass a lambda taking the
 * NativeWindow to on_window. create_window builds, places, restores saved state, loads and finally
 * shows a window, in that order. destroy_window takes the window out of the map and drops its
 * bridge listeners. Sizes and positions move between physical pixels and GTK's logical ones by
 * multiplying or dividing by the window's integer scale factor.
 */
#include "platform/linux/gtk_platform.hpp"

#include <algorithm>
#include <cmath>

#include "platform/linux/native_window.hpp"
#include "platform/page_errors.hpp"

namespace zarnu::gtk {

namespace {

// GDK places windows in whole logical pixels: the fractions end here.
gint whole(double value) { return static_cast<gint>(std::lround(value)); }

// Rounds each coordinate to the nearest whole pixel, so 10.5 becomes 11.
void move_to(GtkWindow* window, LogicalPosition position) {
  gtk_window_move(window, whole(position.x), whole(position.y));
}

std::string local_page_url(const std::string& url) {
  // "index.html" and other relative names are pages of the embedded assets.
  if (url.find("://") != std::string::npos) return url;
  // For example, "index.html" becomes kLocalOrigin followed by "/index.html"; any URL containing
  // "://" passes through unchanged.
  return std::string(kLocalOrigin) + "/" + url;
}

}  // namespace

Status GtkPlatform::create_window(const WindowParams& params) {
  return main_.call([this, params]() -> Status {
    // A duplicate label fails before any widget is built.
    if (find(params.label)) return std::unexpected(window_exists_text(params.label));
    auto owned = std::make_unique<NativeWindow>(*this, web_context_.get(), params, bridge_->page_script());
    auto& window = *owned;
    // From here the map owns the window. `window` stays valid because moving the unique_ptr into
    // the map does not move the object it points to.
    windows_.emplace(params.label, std::move(owned));
    GtkWindow* gtk_window = window.window();
    int scale = window.scale();
    // Placement precedence: logical position, then physical position, then centering; with none of
    // these, the window manager chooses.
    if (params.logical_position) {
      move_to(gtk_window, *params.logical_position);
    } else if (params.position) {
      // Physical to logical by integer division: (1001, 500) at scale 2 moves to (500, 250).
      gtk_window_move(gtk_window, params.position->x / scale, params.position->y / scale);
    } else if (params.centered) {
      GdkDisplay* display = gdk_display_get_default();
      GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
      // The display may report no primary monitor, so the first monitor is used instead. With no
      // monitors at all, the window is not moved.
      if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
      if (monitor) {
        GdkRectangle area{};
        gdk_monitor_get_workarea(monitor, &area);
        gint width = 0;
        gint height = 0;
        gtk_window_get_default_size(gtk_window, &width, &height);
        // Centers the default size in the work area. For a work area at x 0 and 1920 wide, with a
        // default width of 800, x is 0 + (1920 - 800) / 2 = 560.
        gtk_window_move(gtk_window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
      }
    }
    if (params.fullscreen) gtk_window_fullscreen(gtk_window);
    // Runs after the initial placement, so a saved state can override both the size and the
    // position, and it runs before the window is first shown.
    restore_window_state(window);
    window.load(local_page_url(params.url));
    if (params.visible) {
      gtk_widget_show(GTK_WIDGET(gtk_window));
      // Focus is only requested for a window that is also made visible.
      if (params.focused) gtk_window_present(gtk_window);
    }
    return {};
  });
}

void GtkPlatform::restore_window_state(NativeWindow& window) {
  // Without a state store, the creation geometry stays as it is.
  if (!window_state_) return;
  SavedWindowState current;
  gint width = 0;
  gint height = 0;
  gtk_window_get_default_size(window.window(), &width, &height);
  int scale = window.scale();
  // The logical default size in physical pixels: 800x600 at scale 2 is reported as 1600x1200.
  current.width = static_cast<std::uint32_t>(width * scale);
  current.height = static_cast<std::uint32_t>(height * scale);
  auto position = window.outer_position();
  current.x = position.x;
  current.y = position.y;
  auto monitors = available_monitors();
  // If the monitor query fails, the store is given an empty monitor list rather than an error.
  auto plan = window_state_->window_created(window.label(), current, monitors ? *monitors : std::vector<Monitor>{});
  if (!plan) return;
  // The plan is in physical pixels, so it is divided back down. A 1600x1200 plan at scale 2
  // resizes the window to 800x600.
  gtk_window_resize(window.window(), static_cast<gint>(plan->size.width) / scale,
                    static_cast<gint>(plan->size.height) / scale);
  if (plan->position) gtk_window_move(window.window(), plan->position->x / scale, plan->position->y / scale);
  if (plan->maximize) gtk_window_maximize(window.window());
}

bool GtkPlatform::has_window(std::string_view label) {
  auto found = main_.call([this, label = std::string(label)]() -> Result<bool> {
    return find(label) != nullptr;
  });
  // False both for an unknown label and when main_.call fails, for example once the event loop has
  // stopped.
  return found && *found;
}

Status GtkPlatform::show_window(std::string_view label) {
  return on_window(label, [](NativeWindow& window) -> Status {
    gtk_widget_show(GTK_WIDGET(window.window()));
    return {};
  });
}

Status GtkPlatform::hide_window(std::string_view label) {
  return on_window(label, [](NativeWindow& window) -> Status {
    gtk_widget_hide(GTK_WIDGET(window.window()));
    return {};
  });
}

Status GtkPlatform::unminimize_window(std::string_view label) {
  return on_window(label, [](NativeWindow& window) -> Status {
    gtk_window_deiconify(window.window());
    return {};
  });
}

Status GtkPlatform::focus_window(std::string_view label) {
  return on_window(label, [](NativeWindow& window) -> Status {
    gtk_window_present(window.window());
    return {};
  });
}

Status GtkPlatform::destroy_window(std::string_view label) {
  return main_.call([this, label = std::string(label)]() -> Status {
    auto it = windows_.find(label);
    if (it == windows_.end()) return std::unexpected(no_window_text(label));
    // The NativeWindow is moved out before the entry is erased, so its destructor runs when the
    // lambda returns. By then the label is no longer in windows_ and its listeners are forgotten.
    auto owned = std::move(it->second);
    windows_.erase(it);
    bridge_->forget_listeners(label);
    return {};
  });
}

Result<bool> GtkPlatform::window_is_visible(std::string_view label) {
  return main_.call([this, label = std::string(label)]() -> Result<bool> {
    auto* window = find(label);
    if (!window) return std::unexpected(no_window_text(label));
    // A minimized window counts as not visible even though its widget is still shown.
    return gtk_widget_get_visible(GTK_WIDGET(window->window())) && !window->minimized();
  });
}

Result<bool> GtkPlatform::window_is_focused(std::string_view label) {
  return main_.call([this, label = std::string(label)]() -> Result<bool> {
    auto* window = find(label);
    if (!window) return std::unexpected(no_window_text(label));
    return gtk_window_is_active(window->window()) != FALSE;
  });
}

Status GtkPlatform::set_window_fullscreen(std::string_view label, bool fullscreen) {
  return on_window(label, [fullscreen](NativeWindow& window) -> Status {
    if (fullscreen)
      gtk_window_fullscreen(window.window());
    else
      gtk_window_unfullscreen(window.window());
    return {};
  });
}

Status GtkPlatform::set_window_position(std::string_view label, LogicalPosition position) {
  return on_window(label, [position](NativeWindow& window) -> Status {
    move_to(window.window(), position);
    return {};
  });
}

Status GtkPlatform::set_window_size(std::string_view label, LogicalSize size) {
  return on_window(label, [size](NativeWindow& window) -> Status {
    // Each side is rounded, then held at 1 or more. A width of 0.4 rounds to 0 and is sent as 1.
    gtk_window_resize(window.window(), std::max(1, whole(size.width)), std::max(1, whole(size.height)));
    return {};
  });
}

// The result of on_window is dropped, so a hook given for an unknown label is discarded without
// notice.
void GtkPlatform::set_window_event_hook(std::string_view label, WindowEventHook hook) {
  (void)on_window(label, [hook = std::move(hook)](NativeWindow& window) mutable -> Status {
    window.hook() = std::move(hook);
    return {};
  });
}

void GtkPlatform::prevent_close(std::string_view label) {
  // Only meaningful inside the hook, which runs on the main thread.
  if (main_.is_current()) close_prevented_for_ = std::string(label);
}

// Builds a snapshot in physical pixels; the state flags come from NativeWindow's cached values,
// not from a fresh query.
Result<WindowFacts> GtkPlatform::window_facts(std::string_view label) {
  return main_.call([this, label = std::string(label)]() -> Result<WindowFacts> {
    auto* window = find(label);
    if (!window) return std::unexpected(no_window_text(label));
    GtkWindow* gtk_window = window->window();
    int scale = window->scale();
    WindowFacts facts;
    if (const char* title = gtk_window_get_title(gtk_window)) facts.title = title;
    facts.outer_position = window->outer_position();
    facts.inner_size = window->inner_size();
    // Fallbacks for a window with no GdkWindow yet: the outer size equals the inner size and the
    // inner position equals the outer one.
    facts.outer_size = facts.inner_size;
    facts.inner_position = facts.outer_position;
    if (GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(gtk_window))) {
      GdkRectangle frame{};
      gdk_window_get_frame_extents(gdk_window, &frame);
      gint x = 0;
      gint y = 0;
      gdk_window_get_origin(gdk_window, &x, &y);
      // The frame extents include the decorations, while gdk_window_get_origin gives the client
      // area's top-left, so outer and inner positions differ by the title bar and borders.
      facts.outer_position = PhysicalPosition{frame.x * scale, frame.y * scale};
      facts.outer_size = PhysicalSize{static_cast<std::uint32_t>(frame.width * scale),
                                      static_cast<std::uint32_t>(frame.height * scale)};
      facts.inner_position = PhysicalPosition{x * scale, y * scale};
    }
    facts.scale_factor = scale;
    facts.maximized = window->maximized();
    facts.minimized = window->minimized();
    facts.fullscreen = window->fullscreen();
    facts.decorated = gtk_window_get_decorated(gtk_window) != FALSE;
    facts.resizable = gtk_window_get_resizable(gtk_window) != FALSE;
    return facts;
  });
}

// Chooses the direction from the maximized flag that on_state last recorded.
Status GtkPlatform::toggle_window_maximized(std::string_view label) {
  return on_window(label, [](NativeWindow& window) -> Status {
    if (window.maximized())
      gtk_window_unmaximize(window.window());
    else
      gtk_window_maximize(window.window());
    return {};
  });
}

}  // namespace zarnu::gtk
