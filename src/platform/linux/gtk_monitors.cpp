#include "platform/linux/gtk_platform.hpp"

// After our own headers: Xlib defines Status, Bool and None as macros.
#include <X11/extensions/Xrandr.h>
#include <gdk/gdkx.h>

#include <memory>

namespace zarnu::gtk {

namespace {

// GDK's geometry is in logical pixels; ours is in physical ones.
Monitor monitor_of(GdkMonitor* monitor) {
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  int scale = gdk_monitor_get_scale_factor(monitor);
  Monitor result;
  result.position = PhysicalPosition{area.x * scale, area.y * scale};
  result.size = PhysicalSize{static_cast<std::uint32_t>(area.width * scale),
                             static_cast<std::uint32_t>(area.height * scale)};
  result.scale_factor = scale;
  return result;
}

bool same_area(const Monitor& a, const Monitor& b) {
  return a.position.x == b.position.x && a.position.y == b.position.y && a.size.width == b.size.width &&
         a.size.height == b.size.height;
}

struct FreeMonitors {
  void operator()(XRRMonitorInfo* monitors) const { XRRFreeMonitors(monitors); }
};

// The monitors as the X server's RandR lists them, named by RandR. GDK leaves
// out a monitor that has no output of its own and names the others by their
// output, not by the monitor. Nothing when the server has no RandR 1.5.
std::optional<std::vector<Monitor>> randr_monitors(GdkDisplay* display) {
  if (!GDK_IS_X11_DISPLAY(display)) return std::nullopt;
  Display* xdisplay = gdk_x11_display_get_xdisplay(display);
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  if (!XRRQueryExtension(xdisplay, &event_base, &error_base) || !XRRQueryVersion(xdisplay, &major, &minor) ||
      major < 1 || (major == 1 && minor < 5))
    return std::nullopt;
  // X11 knows one scale for the whole screen.
  int scale = gdk_display_get_n_monitors(display) > 0
                  ? gdk_monitor_get_scale_factor(gdk_display_get_monitor(display, 0))
                  : 1;
  gdk_x11_display_error_trap_push(display);
  int count = 0;
  std::unique_ptr<XRRMonitorInfo, FreeMonitors> infos(
      XRRGetMonitors(xdisplay, gdk_x11_get_default_root_xwindow(), True, &count));
  if (gdk_x11_display_error_trap_pop(display) != 0 || !infos) return std::nullopt;
  std::vector<Monitor> monitors;
  for (int i = 0; i < count; ++i) {
    const XRRMonitorInfo& info = infos.get()[i];
    Monitor monitor;
    if (info.name != None) {
      if (char* name = XGetAtomName(xdisplay, info.name)) {
        monitor.name = name;
        XFree(name);
      }
    }
    monitor.position = PhysicalPosition{info.x, info.y};
    monitor.size = PhysicalSize{static_cast<std::uint32_t>(info.width), static_cast<std::uint32_t>(info.height)};
    monitor.scale_factor = scale;
    monitors.push_back(std::move(monitor));
  }
  return monitors;
}

// Elsewhere GDK's own list; GTK 3 knows no output names there.
std::vector<Monitor> gdk_monitors(GdkDisplay* display) {
  std::vector<Monitor> monitors;
  for (int i = 0, count = gdk_display_get_n_monitors(display); i < count; ++i)
    monitors.push_back(monitor_of(gdk_display_get_monitor(display, i)));
  return monitors;
}

std::vector<Monitor> monitors_of(GdkDisplay* display) {
  if (auto monitors = randr_monitors(display)) return std::move(*monitors);
  return gdk_monitors(display);
}

}  // namespace

Result<std::vector<Monitor>> GtkPlatform::available_monitors() {
  return main_.call([]() -> Result<std::vector<Monitor>> {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::unexpected(std::string("no display"));
    return monitors_of(display);
  });
}

// The monitor GDK calls primary, as the same record the list holds.
Result<std::optional<Monitor>> GtkPlatform::primary_monitor() {
  return main_.call([]() -> Result<std::optional<Monitor>> {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::unexpected(std::string("no display"));
    GdkMonitor* primary = gdk_display_get_primary_monitor(display);
    if (!primary) return std::optional<Monitor>{};
    Monitor area = monitor_of(primary);
    for (Monitor& monitor : monitors_of(display)) {
      if (same_area(monitor, area)) return std::optional<Monitor>{std::move(monitor)};
    }
    return std::optional<Monitor>{area};
  });
}

}  // namespace zarnu::gtk
