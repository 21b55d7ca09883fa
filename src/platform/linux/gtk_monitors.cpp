#include "platform/linux/gtk_platform.hpp"


namespace zarnu::gtk {

namespace {

Monitor monitor_of(GdkMonitor* monitor) {
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  int scale = gdk_monitor_get_scale_factor(monitor);
  Monitor result;
  if (const char* model = gdk_monitor_get_model(monitor)) result.name = model;
  result.position = PhysicalPosition{area.x * scale, area.y * scale};
  result.size = PhysicalSize{static_cast<std::uint32_t>(area.width * scale),
                             static_cast<std::uint32_t>(area.height * scale)};
  result.scale_factor = scale;
  return result;
}

}  // namespace

Result<std::vector<Monitor>> GtkPlatform::available_monitors() {
  return main_.call([]() -> Result<std::vector<Monitor>> {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::unexpected(std::string("no display"));
    std::vector<Monitor> monitors;
    for (int i = 0, count = gdk_display_get_n_monitors(display); i < count; ++i)
      monitors.push_back(monitor_of(gdk_display_get_monitor(display, i)));
    return monitors;
  });
}

Result<std::optional<Monitor>> GtkPlatform::primary_monitor() {
  return main_.call([]() -> Result<std::optional<Monitor>> {
    GdkDisplay* display = gdk_display_get_default();
    if (!display) return std::unexpected(std::string("no display"));
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) return std::optional<Monitor>{};
    return std::optional<Monitor>{monitor_of(monitor)};
  });
}

}  // namespace zarnu::gtk
